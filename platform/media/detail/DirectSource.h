#pragma once
// A timeline's groups played straight from one file, without the editing library: one
// decoder for the file, and per group the conversions to the group's type. Used where the
// timeline is that file from its start, unchanged in speed and place. The editing library
// would decode the file once per group, load its own set-up (an embedded interpreter among
// it) and copy every picture through its sources' queues and rate converters.

#include <gst/gst.h>

#include <QByteArray>

#include <vector>

namespace media::detail {

struct DirectGroup {
    GstCaps* caps = nullptr; ///< the group's output type; borrowed
    bool video = false;
    bool keepAspect = true;                  ///< video: letterbox a picture of another aspect
    GstClockTime stop = GST_CLOCK_TIME_NONE; ///< the group ends here even if the file goes on
};

/// A bin with one source pad per group, in the order given. Null when an element is missing. A
/// group whose stream the file turns out not to have ends the run with an error instead of waiting
/// for it forever.
GstElement* MakeDirectSource(const QByteArray& uri, const std::vector<DirectGroup>& groups);

/// The source pad of the group'th group of a bin MakeDirectSource made (a new reference), or
/// null.
GstPad* DirectSourcePad(GstElement* bin, int group);

} // namespace media::detail
