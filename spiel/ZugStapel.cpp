#include "spiel/ZugStapel.h"

#include <cstdlib>

namespace einsiedler {

void StapelInit(ZugStapel& stapel) {
    stapel.Knoten.clear();
}

bool StapelLeer(const ZugStapel& stapel) {
    return stapel.Knoten.empty();
}

void StapelPush(ZugStapel& stapel, const Brettfeld& brett) {
    stapel.Knoten.push_back(brett);
}

bool StapelPop(ZugStapel& stapel, Brettfeld& brett) {
    if (stapel.Knoten.empty()) return false;
    brett = stapel.Knoten.back();
    stapel.Knoten.pop_back();
    return true;
}

void SpielBeginnen(Handspiel& spiel) {
    StapelInit(spiel.Stapel);
    spiel.ZugNummer = 0;
}

int Ziehfeld(const Handspiel& spiel) {
    return GitterZelle(spiel.ZiehSpalte, spiel.ZiehZeile);
}

bool SprungErlaubt(const Brettfeld& brett, int von, int nach) {
    if (!IstInnenfeld(von) || !IstInnenfeld(nach)) return false;
    const int abstand = std::abs(nach - von);
    if (abstand != 2 && abstand != 2 * BrettBreite) return false;
    const int ueber = (von + nach) / 2;
    return brett[von] == Stein && brett[ueber] == Stein && brett[nach] == Leer;
}

int SprungRichtung(int von, int nach) {
    for (int d = 1; d <= 4; ++d) {
        if (nach - von == 2 * Richtung[d]) return d;
    }
    return 0;
}

Handzug ZugMachen(Handspiel& spiel, Brettfeld& brett, int von, int nach) {
    StapelPush(spiel.Stapel, brett);
    Springen(brett, von, (von + nach) / 2, nach);
    ++spiel.ZugNummer;
    return {spiel.ZugNummer, von, SprungRichtung(von, nach), nach};
}

bool ZugZuruecknehmen(Handspiel& spiel, Brettfeld& brett) {
    if (!StapelPop(spiel.Stapel, brett)) return false;
    --spiel.ZugNummer;
    return true;
}

Spielende SpielendeBeurteilen(const Brettfeld& brett, bool aktiv, std::uint8_t ziel) {
    int steine = 0;
    int letzter = 0;
    for (int i = 0; i < BrettZellen; ++i) {
        if (brett[i] == Stein) {
            ++steine;
            letzter = i;
        }
    }
    if (steine != 1) return Spielende::Offen;
    if (!aktiv) return Spielende::AlleAbgeraeumt;
    // Ziel 0 is never a hole, so a target that was never set is always missed.
    return letzter == ziel ? Spielende::ZielErreicht : Spielende::ZielVerfehlt;
}

std::string SpielendeText(Spielende ende, int zuege) {
    const std::string n = std::to_string(zuege);
    switch (ende) {
        case Spielende::AlleAbgeraeumt: return "Du hast alle Steine in " + n + " Zügen abgeräumt!";
        case Spielende::ZielErreicht: return "Du hast das Ziel in " + n + " Zügen erreicht!";
        case Spielende::ZielVerfehlt:
            return "Es ist zwar nur ein Stein übrig, aber du hast das Ziel verfehlt!";
        case Spielende::Offen: break;
    }
    return {};
}

}  // namespace einsiedler
