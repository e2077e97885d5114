#include "spiel/Mausgeste.h"

#include "board/Brett.h"

namespace einsiedler {

namespace {

bool NurTasten(const Druckzustand& z) {
    return !z.Mitte && !z.AndereTaste && !z.Umschalt && !z.Strg && !z.Alt && !z.Doppelklick;
}

}  // namespace

bool NurLinks(const Druckzustand& z) {
    return NurTasten(z) && z.Links && !z.Rechts;
}

bool NurRechts(const Druckzustand& z) {
    return NurTasten(z) && z.Rechts && !z.Links;
}

Mausgeste MausgesteBestimmen(const Mauslage& lage, std::uint8_t zellwert, const Druckzustand& z) {
    // The guard comes first, for every button and in every mode.
    if (!lage.SchabloneFertig && !lage.EditModus) return Mausgeste::Verweigern;
    // Drawing takes precedence over the mode of play.
    if (lage.EditModus) return NurLinks(z) ? Mausgeste::SchablonenZelle : Mausgeste::Nichts;
    if (zellwert == Rand) return Mausgeste::Nichts;
    if (lage.Mensch) return zellwert == Stein ? Mausgeste::ZiehenBeginnen : Mausgeste::Nichts;
    if (NurRechts(z) && lage.Aktiv) return Mausgeste::ZielSetzen;
    if (NurLinks(z)) return Mausgeste::SteinUmschalten;
    return Mausgeste::Nichts;
}

}  // namespace einsiedler
