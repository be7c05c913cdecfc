// A consumer closes the system while other threads are inside calls on its
// modules and on the library: a call racing the close answers as before or as
// after it, and the calls that begin after TLClose has returned answer exactly
// as they do once the threads have ended. Run under ThreadSanitizer, this also checks that the library-wide state
// those calls read is not written unguarded.
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "exported/ProducerFixture.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// Progress of the calling threads, which the test waits on with a deadline.
class Progress {
public:
    void RoundDone(bool afterClose) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++rounds_;
        roundsAfterClose_ += afterClose ? 1 : 0;
        changed_.notify_all();
    }
    // Waits until `count` rounds (after the close, when asked) have finished;
    // false when the deadline passed first.
    bool WaitForRounds(int count, bool afterClose) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return (afterClose ? roundsAfterClose_ : rounds_) >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int rounds_ = 0;
    int roundsAfterClose_ = 0;
};

class ConcurrentClose : public ProducerTest {
protected:
    // One round of calls on every module of the tree, on the remote port and on
    // the library; returns the statuses of the calls on module, port and event
    // handles, and checks GCGetInfo, which does not depend on the system.
    std::vector<GC_ERROR> Round(const Tree& t) {
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        char text[128];
        size_t size = sizeof text;
        EXPECT_EQ(g.GCGetInfo(TL_INFO_ID, &type, text, &size), kOk);
        std::vector<GC_ERROR> statuses;
        auto add = [&](GC_ERROR status) {
            statuses.push_back(status);
            size = sizeof text;
        };
        size = sizeof text;
        add(g.TLGetInfo(t.system, TL_INFO_ID, &type, text, &size));
        add(g.IFGetInfo(t.iface, INTERFACE_INFO_ID, &type, text, &size));
        add(g.DevGetInfo(t.device, DEVICE_INFO_ID, &type, text, &size));
        add(g.DSGetInfo(t.stream, STREAM_INFO_NUM_ANNOUNCED, &type, text, &size));
        add(g.EventGetInfo(t.event, EVENT_NUM_IN_QUEUE, &type, text, &size));
        add(g.GCReadPort(t.port, 0, text, &size));
        uint32_t count = 0;
        statuses.push_back(g.TLGetNumInterfaces(t.system, &count));
        statuses.push_back(g.DevGetNumDataStreams(t.device, &count));
        return statuses;
    }
};

TEST_F(ConcurrentClose, CallsDuringTLCloseAnswerAsBeforeOrAfterIt) {
    Tree t;
    ASSERT_NO_FATAL_FAILURE(OpenTree(t));

    constexpr int kThreads = 3;
    Progress progress;
    std::atomic<bool> closed{false};
    std::atomic<bool> stop{false};
    std::array<std::set<GC_ERROR>, kThreads> seen;
    std::array<std::set<std::vector<GC_ERROR>>, kThreads> roundsAfterClose;
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i) {
        callers.emplace_back([&, i] {
            while (!stop) {
                const bool afterClose = closed;
                const std::vector<GC_ERROR> statuses = Round(t);
                if (afterClose) {
                    roundsAfterClose[i].insert(statuses);
                } else {
                    seen[i].insert(statuses.begin(), statuses.end());
                }
                progress.RoundDone(afterClose);
            }
        });
    }
    const bool started = progress.WaitForRounds(kThreads, false);
    EXPECT_TRUE(started) << "the calling threads made no progress";
    if (started) {
        EXPECT_EQ(g.TLClose(t.system), kOk);
        closed = true;
        EXPECT_TRUE(progress.WaitForRounds(kThreads, true)) << "no round after the close";
    }
    stop = true;
    for (std::thread& caller : callers) {
        caller.join();
    }

    // A call racing the close finds its module open, or closed (GC_ERR_NOT_INITIALIZED
    // from a module it looked up just before, or from a system function once no
    // system is open), or its handle gone.
    const std::vector<GC_ERROR> closedAnswers = Round(t);
    EXPECT_EQ(std::set<GC_ERROR>(closedAnswers.begin(), closedAnswers.end()),
              (std::set<GC_ERROR>{kNotInitialized, kBadHandle}));
    const std::set<GC_ERROR> racing = {kOk, kNotInitialized, kBadHandle};
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        for (const GC_ERROR status : seen[i]) {
            EXPECT_EQ(racing.count(status), 1u) << status;
        }
        for (const std::vector<GC_ERROR>& statuses : roundsAfterClose[i]) {
            EXPECT_EQ(statuses, closedAnswers);
        }
    }
    // The library stays usable: a new system opens.
    void* system = nullptr;
    EXPECT_EQ(g.TLOpen(&system), kOk);
    EXPECT_NE(system, t.system);
}

}  // namespace
