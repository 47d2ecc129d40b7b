#pragma once

#include "platform/media/MediaType.h"
#include "platform/media/detail/GstRef.h"

#include <vector>

namespace media::detail {

/// The raw sample format name for a PCM sample size: U8, S16LE, S24LE or S32LE (16 otherwise).
const char* PcmFormat(int bitsPerSample);

/// Raw caps for an uncompressed media type (ARGB32 as BGRA bytes, RGB24 as BGR, PCM as S16LE
/// etc.); empty caps for types that have no raw equivalent.
GstCapsRef CapsFromMediaType(const MediaType& type);
/// One media type per caps structure (fields that are ranges stay 0).
std::vector<MediaType> MediaTypesFromCaps(const GstCaps* caps, int maxTypes = 8);
MediaType MediaTypeFromStructure(const GstStructure* s);

/// Makes `capsFilter` (downstream of the converter `convert`) prefer the colorimetry of each
/// picture format reaching `convert`, when that is YUV with a named matrix: a converter that
/// must change the layout anyway (4:4:4 to 4:2:0) then keeps the matrix and range instead of
/// taking the first one the encoder lists, and the encoder, which compresses full range itself
/// and names the matrix, gets the pictures with no colour conversion at all. Caps the chain sets
/// on the filter later are taken as its new base at the next picture format.
void PreferInputColorimetry(GstElement* convert, GstElement* capsFilter);

/// A videoconvert and, after it, a capsfilter holding `adopted` that prefers the input's own
/// colorimetry (above). Both floating, for the caller's bin; both null when either element is
/// missing.
struct ConvertStage {
    GstElement* convert = nullptr;
    GstElement* format = nullptr;
};
ConvertStage MakeConvertStage(GstCaps* adopted);

} // namespace media::detail
