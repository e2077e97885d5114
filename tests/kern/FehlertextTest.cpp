#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "files/Datei.h"
#include "files/Fehlertext.h"

namespace einsiedler {
namespace {

TEST(Fehlertext, JederFehlerWirdDeutsch) {
    struct Fall {
        std::exception_ptr fehler;
        std::string text;
    };
    const Fall faelle[] = {
        {std::make_exception_ptr(DateiFehler("Die Datei „a“ kann nicht gelesen werden")),
         "Die Datei „a“ kann nicht gelesen werden"},
        {std::make_exception_ptr(Meldungsfehler("Zu wenig.")), "Zu wenig."},
        {std::make_exception_ptr(std::bad_alloc()), "Der Arbeitsspeicher reicht nicht aus."},
        {std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(),
                                                   "Resource temporarily unavailable")),
         "Das System verweigert den Dienst: Die Mittel des Systems sind erschöpft."},
        {std::make_exception_ptr(std::system_error(ENOMEM, std::system_category())),
         "Das System verweigert den Dienst: " + FehlerGrund(ENOMEM) + "."},
        {std::make_exception_ptr(std::filesystem::filesystem_error(
             "x", "/nirgends", std::make_error_code(std::errc::no_such_file_or_directory))),
         "„/nirgends“: " + FehlerGrund(ENOENT) + "."},
        {std::make_exception_ptr(std::length_error("vector")), "Unerwarteter Fehler: vector"},
        {std::make_exception_ptr(42), "Unbekannter Fehler."},
        {nullptr, "Unbekannter Fehler."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(FehlerText(f.fehler), f.text);
}

}  // namespace
}  // namespace einsiedler
