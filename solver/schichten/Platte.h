// The disk of the count by layers: when its memory ends, finished layers go to files in a folder
// (the user's cache folder), one file per layer, written by pieces at reserved places and read
// back piece by piece. A count's files carry its process id in their names and are locked while
// it runs; every file goes when its layer does and all of them when the count ends, however it
// ends. Files left by a count that crashed are removed when the next count opens the folder: a
// file that can be locked and whose process is gone. Nothing on the disk is trusted: each piece
// is read back against the check sum kept in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace einsiedler::schichten {

class Platte {
  public:
    // Opens (and creates) `ordner` and removes what crashed counts left there. Gut() says
    // whether the folder can be used; else Fehler() holds the German sentence.
    explicit Platte(std::filesystem::path ordner);
    ~Platte();
    Platte(const Platte&) = delete;
    Platte& operator=(const Platte&) = delete;

    bool Gut() const { return m_fehler.empty(); }
    const std::string& Fehler() const { return m_fehler; }
    const std::filesystem::path& Ordner() const { return m_ordner; }

    // A new empty file for a layer: its number, or -1 (Fehler() says why).
    int Anlegen();
    // Writes n bytes to the end of file `datei` at a place reserved for them; their offset goes
    // to `ort`. False when the disk is full or fails (Fehler() says so). Any thread.
    bool Schreiben(int datei, const void* daten, std::size_t n, std::uint64_t& ort);
    // The same in steps: a place for n bytes at the end of file `datei` (its offset), then the
    // bytes written into it, a part at a time at their offsets.
    std::uint64_t Reservieren(int datei, std::size_t n);
    bool SchreibenBei(int datei, const void* daten, std::size_t n, std::uint64_t ort);
    // Reads n bytes at `ort` of file `datei`; false when they are not all there. Any thread.
    bool Lesen(int datei, void* daten, std::size_t n, std::uint64_t ort) const;
    // Removes file `datei` (its number is not used again).
    void Entfernen(int datei);

    std::uint64_t Bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    std::uint64_t Spitze() const { return m_spitze.load(std::memory_order_relaxed); }
    // The bytes the folder's file system has free for this user now.
    std::uint64_t Frei() const;
    // Records the German sentence for a disk too full for `bytes` more, `frei` being free.
    void Voll(std::uint64_t bytes, std::uint64_t frei);

  private:
    void Fehlschlag(const std::string& satz);

    struct Datei {
        int fd = -1;
        std::filesystem::path pfad;
        std::atomic<std::uint64_t> ende{0};  // reserved
        std::atomic<std::uint64_t> geschrieben{0};
    };
    std::filesystem::path m_ordner;
    std::vector<std::unique_ptr<Datei>> m_dateien;
    mutable std::mutex m_sperre;             // the list of files and the sentence
    std::atomic<std::uint64_t> m_bytes{0};   // written and not yet removed
    std::atomic<std::uint64_t> m_spitze{0};  // the most of them at once
    std::string m_fehler;
};

// Removes the files in `ordner` of the counts of this process, for a process that is about to
// end without waiting for them. The number removed.
int EigeneEntfernen(const std::filesystem::path& ordner);

// Removes the files in `ordner` that counts left behind: those named like a count's whose lock
// can be taken and whose process does not run. The number removed.
int ResteEntfernen(const std::filesystem::path& ordner);

}  // namespace einsiedler::schichten
