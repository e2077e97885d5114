// The inbox of the count by layers: the children of a slice of the parent layer on their way to
// the tables of the next.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "solver/schichten/Konto.h"
#include "solver/schichten/Schicht.h"

namespace einsiedler::schichten {

// The children found in one slice of a parent layer, kept per thread and bucket of the next
// layer until each bucket takes all of its own at once: its table then stays in the cache while it
// takes them, where filling the tables straight from the sweep misses the cache at each child.
// The blocks come from large slabs that are kept from slice to slice.
class Postfach {
  public:
    // The children go as cells of 12 bytes (see Schicht::HochMarke).
    using Zelle = Schicht::Zelle;
    static constexpr int BlockPlaetze = 42;
    struct alignas(512) Block {
        Zelle zellen[BlockPlaetze];
    };
    static_assert(sizeof(Block) == 512 && GrosserBlock % sizeof(Block) == 0);
    static constexpr std::size_t ScheibenBytes = GrosserBlock;
    static constexpr std::size_t BloeckeJeScheibe = ScheibenBytes / sizeof(Block);

    Postfach(int faeden, std::size_t faecher, std::size_t grenzeBytes, Konto& konto)
        : m_faeden(faeden),
          m_faecher(faecher),
          m_zeiger(static_cast<std::size_t>(faeden) * faecher, nullptr),
          m_ketten(static_cast<std::size_t>(faeden) * faecher),
          m_laeden(faeden),
          m_grenzeScheiben(std::max<std::size_t>(grenzeBytes / ScheibenBytes, 1)),
          m_konto(konto) {
        ListenBuchen();
    }
    ~Postfach() {
        for (void* scheibe : m_scheiben)
            Abgeben(scheibe, ScheibenBytes, m_konto);
        m_konto.Buchen(-static_cast<std::int64_t>(m_listenBytes));
    }
    Postfach(const Postfach&) = delete;
    Postfach& operator=(const Postfach&) = delete;

    // The bytes of the blocks that hold only a few entries when a slice ends.
    static std::size_t Angebrochen(int faeden, std::size_t faecher) {
        return static_cast<std::size_t>(faeden) * faecher * sizeof(Block);
    }

    // A child on its way to the inbox: its bucket and its cell.
    struct Brief {
        std::uint32_t fach;
        Zelle zelle;
    };

    // By thread `faden` only; false when no memory is left. A block is full when the next free
    // place is the last cell's end, as the slabs' blocks are aligned to their size: so no count
    // of the current block is touched at each child. The thread's free places are held in a
    // local: a store of a cell could otherwise alias them and have them loaded anew each time.
    bool Ablegen(int faden, const Brief* briefe, std::size_t n) {
        Zelle** const zeiger = m_zeiger.data() + static_cast<std::size_t>(faden) * m_faecher;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t fach = briefe[k].fach;
            Zelle* frei = zeiger[fach];
            if (frei == nullptr || reinterpret_cast<std::uintptr_t>(frei) % sizeof(Block) ==
                                       BlockPlaetze * sizeof(Zelle)) {
                frei = Anhaengen(faden, fach);
                if (frei == nullptr) return false;
            }
            *frei = briefe[k].zelle;
            zeiger[fach] = frei + 1;
        }
        return true;
    }
    bool Ablegen(int faden, std::size_t fach, const Zelle& z) {
        const Brief brief{static_cast<std::uint32_t>(fach), z};
        return Ablegen(faden, &brief, 1);
    }

    // The bytes a slice may fill before it should end; slabs held beyond them are given back.
    // Between slices only.
    void Begrenzen(std::size_t bytes) {
        m_grenzeScheiben = std::max<std::size_t>(bytes / ScheibenBytes, 1);
        while (m_scheiben.size() > m_grenzeScheiben) {
            Abgeben(m_scheiben.back(), ScheibenBytes, m_konto);
            m_scheiben.pop_back();
        }
    }
    std::size_t Gehalten() const { return m_scheiben.size() * ScheibenBytes; }

    // True when the slice should end.
    bool Voll() const { return m_vergeben.load(std::memory_order_relaxed) >= m_grenzeScheiben; }

    // Hands the cells for bucket `fach` to `tue(zellen, anzahl)`, block by block. One thread
    // per bucket, while no thread puts entries in.
    template <typename Tue>
    void Lesen(std::size_t fach, Tue&& tue) const {
        constexpr std::size_t Voraus = 4;  // blocks fetched ahead: they lie anywhere
        for (int faden = 0; faden < m_faeden; ++faden) {
            const std::size_t i = static_cast<std::size_t>(faden) * m_faecher + fach;
            const std::vector<Block*>& kette = m_ketten[i];
            for (std::size_t k = 0; k < kette.size(); ++k) {
                if (k + Voraus < kette.size())
                    for (std::size_t z = 0; z < sizeof(Block); z += 64)
                        __builtin_prefetch(reinterpret_cast<const char*>(kette[k + Voraus]) + z);
                const int n = k + 1 < kette.size() ? BlockPlaetze : static_cast<int>(ImLetzten(i));
                tue(kette[k]->zellen, n);
            }
        }
    }

    // The number of cells for bucket `fach`.
    std::size_t Anzahl(std::size_t fach) const {
        std::size_t n = 0;
        for (int faden = 0; faden < m_faeden; ++faden) {
            const std::size_t i = static_cast<std::size_t>(faden) * m_faecher + fach;
            if (!m_ketten[i].empty()) n += (m_ketten[i].size() - 1) * BlockPlaetze + ImLetzten(i);
        }
        return n;
    }

    // All blocks free again, also those of buckets not emptied after an abort. The block lists
    // keep their room for the next slice.
    void Zuruecksetzen() {
        ListenBuchen();
        for (std::vector<Block*>& kette : m_ketten)
            kette.clear();
        std::fill(m_zeiger.begin(), m_zeiger.end(), nullptr);
        m_vergeben = 0;
        for (Laden& l : m_laeden)
            l = {};
    }

  private:
    struct alignas(64) Laden {
        Block* frei = nullptr;
        Block* ende = nullptr;
    };

    // Books the memory of the block lists and the threads' places beside the slabs: a pointer
    // for each block a slice handed out, which the chains keep when they are emptied.
    void ListenBuchen() {
        std::size_t bytes = m_zeiger.capacity() * sizeof(Zelle*) +
                            m_ketten.capacity() * sizeof(std::vector<Block*>) +
                            m_laeden.capacity() * sizeof(Laden) +
                            m_scheiben.capacity() * sizeof(void*);
        for (const std::vector<Block*>& kette : m_ketten)
            bytes += kette.capacity() * sizeof(Block*);
        m_konto.Buchen(static_cast<std::int64_t>(bytes) - static_cast<std::int64_t>(m_listenBytes));
        m_listenBytes = bytes;
    }

    // The cells in the last block of chain i (not empty): those before its next free place.
    std::size_t ImLetzten(std::size_t i) const {
        return static_cast<std::size_t>(m_zeiger[i] - m_ketten[i].back()->zellen);
    }

    // A new block at the end of the thread's chain for the bucket: its first place.
    __attribute__((noinline)) Zelle* Anhaengen(int faden, std::size_t fach) {
        Block* neu = NeuerBlock(faden);
        if (neu == nullptr) return nullptr;
        try {
            m_ketten[static_cast<std::size_t>(faden) * m_faecher + fach].push_back(neu);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return neu->zellen;
    }

    Block* NeuerBlock(int faden) {
        Laden& l = m_laeden[faden];
        if (l.frei == l.ende) {
            const std::size_t nummer = m_vergeben.fetch_add(1);
            void* scheibe = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_sperre);
                while (m_scheiben.size() <= nummer) {
                    void* neu = Holen(ScheibenBytes, m_konto);
                    if (neu == nullptr) return nullptr;
                    m_scheiben.push_back(neu);
                }
                scheibe = m_scheiben[nummer];
            }
            l.frei = static_cast<Block*>(scheibe);
            l.ende = l.frei + BloeckeJeScheibe;
        }
        return l.frei++;
    }

    int m_faeden;
    std::size_t m_faecher;
    // [faden * faecher + fach]: the thread's next free place for the bucket and its blocks
    std::vector<Zelle*> m_zeiger;
    std::vector<std::vector<Block*>> m_ketten;
    std::vector<Laden> m_laeden;  // per thread the rest of its slab
    std::size_t m_grenzeScheiben;
    std::atomic<std::size_t> m_vergeben{0};  // slabs handed out in this slice
    std::mutex m_sperre;
    std::vector<void*> m_scheiben;
    Konto& m_konto;
    std::size_t m_listenBytes = 0;  // booked by ListenBuchen
};

}  // namespace einsiedler::schichten
