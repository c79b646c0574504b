/*
 * Exercises the two seams that the record tests rely on: allocation, which can be made to fail at
 * a chosen call, counted from 1, and message boxes, which MessageCapture records and answers.
 */
#include <gtest/gtest.h>

#include "capture.h"

TEST(AllocSeam, FailsExactlyTheChosenCall)
{
    AllocFailure fail(2);
    void *a = kvAlloc(8);
    void *b = kvAlloc(8);
    void *c = kvAlloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    kvFree(a);
    kvFree(c);
}

TEST(AllocSeam, FailFromKeepsFailing)
{
    allocFailFrom(1);
    EXPECT_EQ(kvAlloc(4), nullptr);
    EXPECT_EQ(kvAlloc(4), nullptr);
    // Call number 0 ends the failing. The setting outlives single calls, so leaving it on would
    // starve later allocations.
    allocFailAt(0);
    void *p = kvAlloc(4);
    EXPECT_NE(p, nullptr);
    kvFree(p);
}

TEST(AllocSeam, BlocksAreZeroed)
{
    auto *p = kvAllocArray<unsigned char>(64);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    kvFree(p);
}

TEST(MessageSeam, CaptureKeepsTextCaptionAndStyle)
{
    MessageCapture cap;
    int r = showMessage(nullptr, "Нет памяти для newList!", " getRequiredList ", MSG_ICONWARNING);
    showMessage(nullptr, "x", nullptr, MSG_OK);
    EXPECT_EQ(r, MSG_IDOK);
    ASSERT_EQ(cap.messages.size(), 2u);
    EXPECT_EQ(cap.messages[0].text, "Нет памяти для newList!");
    EXPECT_EQ(cap.messages[0].caption, " getRequiredList ");
    EXPECT_EQ(cap.messages[0].style, MSG_ICONWARNING);
    EXPECT_FALSE(cap.messages[1].hasCaption);
}
