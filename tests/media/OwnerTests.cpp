// The owners of GStreamer objects release each reference exactly once, however often the owner
// moves; a second release would free an object someone else still holds.

#include "platform/media/detail/GstRef.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

namespace {

using media::detail::GstCapsRef;
using media::detail::GstRef;

// Reads the GObject reference count directly, so each step can check exactly how many owners hold
// the element.
int RefCount(gpointer object) {
    return int(G_OBJECT(object)->ref_count);
}

TEST(MediaOwner, ReleasesEachReferenceOnceAcrossMovesAndResets) {
    gst_init(nullptr, nullptr);
    GstElement* a = media::detail::MakeElement("fakesink");
    GstElement* b = media::detail::MakeElement("fakesink");
    ASSERT_TRUE(a && b);
    // A fresh element starts with one reference, which the test keeps and drops at the end; every
    // later count is measured against it.
    ASSERT_EQ(RefCount(a), 1);
    {
        // Ref adds a reference of its own instead of adopting the caller's, so the count goes from
        // 1 to 2.
        GstRef<GstElement> first = GstRef<GstElement>::Ref(a);
        EXPECT_EQ(RefCount(a), 2);
        GstRef<GstElement> moved(std::move(first));
        // A move hands the pointer over without touching the count and leaves the source empty, so
        // the source's destructor has nothing to release.
        EXPECT_FALSE(first);
        EXPECT_EQ(RefCount(a), 2);

        std::vector<GstRef<GstElement>> many;
        many.push_back(std::move(moved));
        for (int i = 0; i < 32; ++i) // growth moves every owner again
            many.push_back(GstRef<GstElement>::Ref(b));
        EXPECT_EQ(RefCount(a), 2);
        // b has 32 owners in the vector plus the test's own reference, 33 in all; growing the
        // vector moved a's owner without changing its count of 2.
        EXPECT_EQ(RefCount(b), 33);

        // Assigning over a held object drops that one's reference and keeps the new one.
        GstRef<GstElement> other = GstRef<GstElement>::Ref(b);
        // Before this step b is at 34; assigning drops other's reference to b (back to 33) and
        // takes a's owner from the vector's front slot, which is left empty.
        other = std::move(many.front());
        EXPECT_EQ(RefCount(b), 33);
        EXPECT_EQ(RefCount(a), 2);
        EXPECT_EQ(other.get(), a);
        // Destroys the 32 owners of b and the emptied front slot, which releases nothing, so b
        // falls to 1.
        many.clear();
        EXPECT_EQ(RefCount(b), 1);
        other.reset();
        EXPECT_EQ(RefCount(a), 1);
    }
    EXPECT_EQ(RefCount(a), 1);
    EXPECT_EQ(RefCount(b), 1);
    gst_object_unref(a);
    gst_object_unref(b);
}

TEST(MediaOwner, MiniObjectOwnerReleasesOnceAndHandsOverOnRelease) {
    gst_init(nullptr, nullptr);
    GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
    {
        GstCapsRef held = GstCapsRef::Ref(caps);
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(caps), 2);
        GstCapsRef moved = std::move(held);
        GstCapsRef again;
        again = std::move(moved);
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(caps), 2);
        // release gives up ownership without an unref: the count stays 2 and the caller must drop
        // that reference itself.
        GstCaps* mine = again.release();
        EXPECT_FALSE(again);
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(caps), 2);
        gst_caps_unref(mine);
    }
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(caps), 1);
    gst_caps_unref(caps);
}

// Owners cannot be copied, so no two of them ever hold one reference, and GCharPtr's move is
// declared noexcept.
static_assert(!std::is_copy_constructible_v<GstRef<GstElement>>);
static_assert(!std::is_copy_assignable_v<GstCapsRef>);
static_assert(std::is_nothrow_move_constructible_v<media::detail::GCharPtr>);

} // namespace
