// The loading thread's last error is GC_ERR_NOT_INITIALIZED before anything else runs.
#include <gtest/gtest.h>

#include "capi/LastError.h"

TEST(LastErrorAtLoadTest, LoadingThreadReadsNotInitialised) {
    GC_ERROR code = 0;
    char text[64];
    size_t size = sizeof text;
    ASSERT_EQ(GetLastErrorImpl(&code, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_NOT_INITIALIZED);
    EXPECT_STREQ(text, "Module not initialized");
}
