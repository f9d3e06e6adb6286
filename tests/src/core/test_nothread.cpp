// Runs in an executable of its own: it replaces pthread_create so that a
// worker cannot be started.
#include "FakeEngine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>

using coretest::App;
using coretest::FakeEngine;
using coretest::FakePage;
using Events = std::vector<std::string>;

namespace {
std::atomic<bool> g_failCreate{false};
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*routine)(void*), void* arg) noexcept
{
    if (g_failCreate)
        return EAGAIN;
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attr, routine, arg);
}

// A scan whose worker cannot be started must not look started: the page
// gets its end report (it would stay disabled otherwise), Parse reports
// false and the next refresh may try again.
TEST(NoThread, ParseThatCannotStartEndsTheScan)
{
    App();
    FakeEngine engine;
    FakePage page(&engine);
    g_failCreate = true;
    EXPECT_FALSE(engine.Parse("db", &page));
    g_failCreate = false;
    EXPECT_EQ(page.m_events, (Events{"begin", "end"}));
    EXPECT_FALSE(engine.IsParsed());
    EXPECT_TRUE(engine.stop());

    ASSERT_TRUE(engine.Parse("db", &page));
    engine.join();
    EXPECT_EQ(page.m_events.size(), 2u + 5u);
    EXPECT_EQ(page.m_events.back(), "end");
    EXPECT_EQ(engine.GetItemCount(), 3u);
}
