/*
 * Tests the process-wide CHandleRegistry singleton. Each Register call returns a 64-bit handle
 * whose upper bits are an id taken from one counter shared by every kind, and whose low four bits
 * name the kind. The typed look-ups accept only the kinds they can serve. A global environment
 * records the process's first two handles before any test runs, and each fixture test ends with
 * Destroy, after which Instance yields an empty registry whose ids keep rising. Other tests check
 * that the registry releases an object without holding its locks, and that buffer handles come
 * from a separate counter.
 */
#include "capi/HandleRegistry.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>

#include "capi/RegistryStubs.h"

namespace {

// The very first registrations of the process, made before any test runs.
uint64_t firstModuleHandle = 0;
uint64_t firstEventHandle = 0;

// Registered through AddGlobalTestEnvironment, so SetUp runs once before the first test. It
// registers a module and then an event, then unregisters both, keeping only the two handle values
// for IdsStartAtOneAndAreSharedByAllKinds to check.
class FirstHandles : public ::testing::Environment {
public:
    void SetUp() override {
        CHandleRegistry& registry = CHandleRegistry::Instance();
        firstModuleHandle = registry.RegisterModule(boost::make_shared<StubModule>());
        firstEventHandle = registry.RegisterEvent(boost::make_shared<StubEvent>());
        registry.Unregister(firstModuleHandle);
        registry.Unregister(firstEventHandle);
    }
};
::testing::Environment* const firstHandles = ::testing::AddGlobalTestEnvironment(new FirstHandles);

// The handle with the same id as `handle` and the buffer kind (6) in the low four bits.
uint64_t BufferKindOf(uint64_t handle) {
    // Clears the four kind bits and sets 6, so a module handle 0x10 (id 1, kind 0) becomes 0x16:
    // the same id 1 with the buffer kind.
    return (handle & ~uint64_t{0xF}) | 6;
}

class HandleRegistryTest : public ::testing::Test {
protected:
    // Destroy after every test discards what the test registered, so Count in the next test starts
    // from zero.
    void TearDown() override { CHandleRegistry::Destroy(); }
    // Bound when the fixture is built, before the test body, so it names the registry that is
    // current for this test.
    CHandleRegistry& registry = CHandleRegistry::Instance();
};

TEST_F(HandleRegistryTest, IdsStartAtOneAndAreSharedByAllKinds) {
    // The module got id 1 with kind 0 (0x10). The event registered next got id 2 rather than 1,
    // with kind 3 (0x23), so one id counter serves every kind.
    EXPECT_EQ(firstModuleHandle, 0x10u);
    EXPECT_EQ(firstEventHandle, 0x23u);
}

TEST_F(HandleRegistryTest, HandleIsIdShiftedByFourWithTheKindBelow) {
    const uint64_t module = registry.RegisterModule(boost::make_shared<StubModule>());
    const uint64_t port = registry.RegisterPort(boost::make_shared<StubPort>());
    const uint64_t source = registry.RegisterEventSource(boost::make_shared<StubEventSource>());
    const uint64_t event = registry.RegisterEvent(boost::make_shared<StubEvent>());
    // Module handles are kind 0, so their low four bits are clear.
    EXPECT_EQ(module & 0xF, 0u);
    // Each later registration takes the next id whatever its kind. With a module id of 5, the port
    // is (6 << 4) | 1 = 0x61, the source is 0x72 and the event is 0x83.
    EXPECT_EQ(port, ((module >> 4) + 1) << 4 | 1);
    EXPECT_EQ(source, ((module >> 4) + 2) << 4 | 2);
    EXPECT_EQ(event, ((module >> 4) + 3) << 4 | 3);
    // Count covers the entries of all kinds together.
    EXPECT_EQ(registry.Count(), 4u);
}

TEST_F(HandleRegistryTest, LookUpAcceptsOnlyItsKinds) {
    const auto module = boost::make_shared<StubModule>();
    const auto port = boost::make_shared<StubPort>();
    const auto source = boost::make_shared<StubEventSource>();
    const auto event = boost::make_shared<StubEvent>();
    const uint64_t handles[] = {registry.RegisterModule(module), registry.RegisterPort(port),
                                registry.RegisterEventSource(source), registry.RegisterEvent(event)};
    const uint64_t moduleH = handles[0], portH = handles[1], sourceH = handles[2], eventH = handles[3];

    EXPECT_EQ(registry.GetModule(moduleH).get(), module.get());
    // A module also serves port and event-source look-ups. The pointer returned is the module's
    // IPort or IEventSource base, hence the static_cast before comparing.
    EXPECT_EQ(registry.GetPort(moduleH).get(), static_cast<IPort*>(module.get()));
    EXPECT_EQ(registry.GetEventSource(moduleH).get(), static_cast<IEventSource*>(module.get()));
    EXPECT_EQ(registry.GetPort(portH).get(), port.get());
    EXPECT_EQ(registry.GetEventSource(sourceH).get(), source.get());
    EXPECT_EQ(registry.GetEvent(eventH).get(), event.get());

    // Each expected miss carries a label, so a failing check names the look-up that wrongly
    // succeeded. The buffer-kind case shows that a look-up checks the kind bits as well as the id,
    // and moduleH + 0x1000 keeps kind 0 but moves the id up by 0x100.
    struct Miss {
        const char* what;
        bool found;
    } const misses[] = {
        {"module look-up of a port", !!registry.GetModule(portH)},
        {"module look-up of an event", !!registry.GetModule(eventH)},
        {"port look-up of an event source", !!registry.GetPort(sourceH)},
        {"port look-up of an event", !!registry.GetPort(eventH)},
        {"event-source look-up of a port", !!registry.GetEventSource(portH)},
        {"event look-up of a module", !!registry.GetEvent(moduleH)},
        {"module look-up of 0", !!registry.GetModule(0)},
        {"port look-up of a buffer handle with a module's id", !!registry.GetPort(BufferKindOf(moduleH))},
        {"module look-up of an id never issued", !!registry.GetModule(moduleH + 0x1000)},
    };
    for (const Miss& miss : misses) {
        EXPECT_FALSE(miss.found) << miss.what;
    }
}

TEST_F(HandleRegistryTest, UnregisterRemovesOneEntryOnce) {
    const auto module = boost::make_shared<StubModule>();
    const uint64_t handle = registry.RegisterModule(module);
    // Registering the same object twice yields two distinct handles, and removing one leaves the
    // other valid.
    const uint64_t other = registry.RegisterModule(module);
    EXPECT_NE(handle, other);

    EXPECT_TRUE(registry.Unregister(handle));
    EXPECT_FALSE(registry.GetModule(handle));
    EXPECT_TRUE(registry.GetModule(other));
    // A repeated Unregister of the same handle, the same id with the buffer kind, and an id never
    // issued all return false and remove nothing, so Count stays at 1.
    EXPECT_FALSE(registry.Unregister(handle));
    EXPECT_FALSE(registry.Unregister(BufferKindOf(handle)));
    EXPECT_FALSE(registry.Unregister(0x7FFFFFF0));
    EXPECT_EQ(registry.Count(), 1u);
}

TEST_F(HandleRegistryTest, ReleasesItsReferenceOnUnregister) {
    auto module = boost::make_shared<StubModule>();
    bool destroyed = false;
    module->onDestroy = [&destroyed] { destroyed = true; };
    const uint64_t handle = registry.RegisterModule(module);
    // After reset the registry holds the only reference, so the module lives until Unregister
    // drops it.
    module.reset();
    EXPECT_FALSE(destroyed);
    registry.Unregister(handle);
    EXPECT_TRUE(destroyed);
}

TEST_F(HandleRegistryTest, ModuleRemovingHandlesFromItsDestructorDoesNotDeadlock) {
    // A closing module removes its own handle and its port's handle, both from
    // inside Unregister and from inside Destroy.
    for (const bool byDestroy : {false, true}) {
        // Fetched again each round, because the byDestroy round ends in Destroy and later calls
        // reach a new registry.
        CHandleRegistry& current = CHandleRegistry::Instance();
        auto module = boost::make_shared<StubModule>();
        const uint64_t port = current.RegisterPort(boost::make_shared<StubPort>());
        const uint64_t handle = current.RegisterModule(module);
        // removedSelf starts true, so the final check passes only if the destructor ran and its
        // nested Unregister returned false.
        bool removedSelf = true, removedPort = false;
        module->onDestroy = [&] {
            // Runs while the registry is removing this very handle, so the entry must already be
            // gone (false). The nested call must also not block on the registry's lock.
            removedSelf = CHandleRegistry::Instance().Unregister(handle);
            // The port is still registered, so this nested removal must succeed in both rounds,
            // including from inside Destroy.
            removedPort = CHandleRegistry::Instance().Unregister(port);
        };
        // Leaves the registry's reference as the last one, so the destructor runs inside the
        // Unregister or Destroy below.
        module.reset();
        if (byDestroy) {
            CHandleRegistry::Destroy();
        } else {
            // The outer call still reports success, even though the nested call from the
            // destructor found the entry gone.
            EXPECT_TRUE(current.Unregister(handle));
        }
        EXPECT_FALSE(removedSelf) << "byDestroy=" << byDestroy;
        EXPECT_TRUE(removedPort) << "byDestroy=" << byDestroy;
    }
}

// A module released by the registry closes itself, taking its own lock; a thread
// that holds that lock meanwhile (a device closing) asks for the registry. The
// release must not hold the registry's locks, or the two threads wait for each
// other: the released module gives up on its lock after a deadline.
TEST(HandleRegistryLockOrder, ReleasedModuleMayWaitForAThreadThatAsksForTheRegistry) {
    // Bounds every wait, so a lock-order deadlock shows up as failed expectations instead of a
    // hung test.
    constexpr auto kDeadline = std::chrono::seconds(10);
    struct Case {
        const char* name;
        bool byDestroy;
    } const cases[] = {{"Unregister", false}, {"Destroy", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;       // the closing module's own lock, which the other thread holds
        bool releasing = false;  // the module's destructor runs
        // Changes a flag under the mutex, then wakes every waiter after the guard is dropped.
        auto set = [&](bool& flag, bool value) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                flag = value;
            }
            changed.notify_all();
        };
        // Returns false if `done` is still false when the deadline passes.
        auto waitUntil = [&](auto done) {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, kDeadline, done);
        };

        bool gotLock = false;
        auto module = boost::make_shared<StubModule>();
        // The destructor announces that it is running, then waits until `held` is cleared, as a
        // module waiting for its own lock would.
        module->onDestroy = [&] {
            set(releasing, true);
            gotLock = waitUntil([&] { return !held; });
        };
        const uint64_t handle = CHandleRegistry::Instance().RegisterModule(module);
        // The registry now holds the last reference, so the destructor runs inside the call below.
        module.reset();

        // Takes `held`, waits until the release has begun, and only then calls into the registry.
        // If the release ran under the registry's lock, Count would block until the destructor
        // gave up at the deadline, and gotLock would be false.
        std::thread closer([&] {
            set(held, true);
            if (waitUntil([&] { return releasing; })) {
                CHandleRegistry::Instance().Count();
            }
            set(held, false);
        });
        // Makes sure the closer holds the flag before the release starts, so the release really
        // has to wait for it.
        EXPECT_TRUE(waitUntil([&] { return held; }));
        if (c.byDestroy) {
            CHandleRegistry::Destroy();
        } else {
            EXPECT_TRUE(CHandleRegistry::Instance().Unregister(handle));
        }
        closer.join();
        EXPECT_TRUE(releasing);
        EXPECT_TRUE(gotLock) << "the release waited for the registry's lock";
        // Not a fixture test, so it resets the singleton itself after each case; in the Destroy
        // case the registry is already empty.
        CHandleRegistry::Destroy();
    }
}

TEST_F(HandleRegistryTest, HandlesAreNotReissuedAfterDestroy) {
    const uint64_t before = registry.RegisterModule(boost::make_shared<StubModule>());
    CHandleRegistry::Destroy();
    CHandleRegistry& again = CHandleRegistry::Instance();
    EXPECT_EQ(again.Count(), 0u);
    EXPECT_FALSE(again.GetModule(before));
    // The new registry issues ids above the old ones, so a handle from before Destroy never names
    // a new object.
    EXPECT_GT(again.RegisterModule(boost::make_shared<StubModule>()), before);
}

TEST(BufferHandleTest, KindSixOnlyAndNeverIssuedTwice) {
    struct Case {
        uint64_t handle;
        bool isBuffer;
    } const cases[] = {{0x6, true}, {0x16, true}, {0x26, true}, {0x10, false}, {0x20, false}, {0x13, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsBufferHandle(c.handle), c.isBuffer) << std::hex << c.handle;
    }
    // Buffer handles come from a counter of their own: registering modules in
    // between takes nothing from it, and no value comes twice.
    uint64_t previous = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t handle = NewBufferHandleValue();
        // Registering a module between buffer handles must not advance the buffer counter.
        CHandleRegistry::Instance().RegisterModule(boost::make_shared<StubModule>());
        EXPECT_TRUE(IsBufferHandle(handle)) << std::hex << handle;
        // Consecutive buffer handles differ by 0x10, one id step with the kind bits unchanged.
        if (previous != 0) {
            EXPECT_EQ(handle, previous + 0x10);
        }
        previous = handle;
    }
    // Not a fixture test, so it removes the modules it registered itself.
    CHandleRegistry::Destroy();
}

}  // namespace
