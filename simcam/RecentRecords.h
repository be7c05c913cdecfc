// A record of an unbounded run of entries that keeps only the latest ones: the
// last `capacity` entries, oldest first, and a count of every entry added since
// the record was created or cleared. Not thread-safe: its owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/circular_buffer.hpp>

namespace simcam {

// Entries each record keeps: enough for the longest sequence a test inspects
// (a firmware upload is a few hundred transfers), small enough that a run of
// hours with features written in a loop stays at a few megabytes.
constexpr std::size_t kRecentRecordCapacity = 4096;

template <class Entry>
class RecentRecords {
public:
    using value_type = Entry;
    using const_iterator = typename boost::circular_buffer<Entry>::const_iterator;

    explicit RecentRecords(std::size_t capacity = kRecentRecordCapacity) : kept_(capacity) {}

    void Add(Entry entry) {
        kept_.push_back(std::move(entry));
        ++total_;
    }
    void Clear() {
        kept_.clear();
        total_ = 0;
    }

    // Entries added since creation or the last Clear, kept or not.
    std::uint64_t Total() const { return total_; }

    std::size_t size() const { return kept_.size(); }
    bool empty() const { return kept_.empty(); }
    const_iterator begin() const { return kept_.begin(); }
    const_iterator end() const { return kept_.end(); }
    const Entry& front() const { return kept_.front(); }
    const Entry& back() const { return kept_.back(); }
    const Entry& operator[](std::size_t i) const { return kept_[i]; }

    std::vector<Entry> Copy() const { return std::vector<Entry>(kept_.begin(), kept_.end()); }

private:
    boost::circular_buffer<Entry> kept_;
    std::uint64_t total_ = 0;
};

}  // namespace simcam
