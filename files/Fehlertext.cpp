/*
 * Rethrows a stored exception and picks its German text by type. The handlers run from the special
 * to the general: filesystem_error derives from system_error, and that from std::exception, so
 * moving a base class up would swallow the more precise texts below it.
 */
#include "files/Fehlertext.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "files/Datei.h"

namespace einsiedler {

namespace {

std::string SystemGrund(const std::error_code& code) {
    // Only in these two categories is the value a system error number that FehlerGrund can look
    // up.
    if (code.category() != std::generic_category() && code.category() != std::system_category())
        return code.message();
    // a thread or a process the system cannot give now
    if (code.value() == EAGAIN) return "Die Mittel des Systems sind erschöpft";
    return FehlerGrund(code.value());
}

}  // namespace

std::string FehlerText(std::exception_ptr fehler) {
    // Rethrowing a null exception_ptr is undefined, so it is answered before the try.
    if (!fehler) return "Unbekannter Fehler.";
    try {
        std::rethrow_exception(fehler);
    } catch (const DateiFehler& f) {
        return f.what();
    } catch (const Meldungsfehler& f) {
        return f.what();
    } catch (const std::bad_alloc&) {
        return "Der Arbeitsspeicher reicht nicht aus.";
    } catch (const std::filesystem::filesystem_error& f) {
        std::string text = SystemGrund(f.code());
        if (!f.path1().empty()) text = "„" + f.path1().string() + "“: " + text;
        return text + ".";
    } catch (const std::system_error& f) {
        return "Das System verweigert den Dienst: " + SystemGrund(f.code()) + ".";
    } catch (const std::exception& f) {
        return std::string("Unerwarteter Fehler: ") + f.what();
    } catch (...) {
        return "Unbekannter Fehler.";
    }
}

}  // namespace einsiedler
