#pragma once

namespace Pravik::Video {

// What a binary stream's segments are.
enum ScreenRecordFormat : unsigned {
    // Records of H264StreamProducer: the only format that crosses a process boundary.
    FramedH264 = 2,
    // An MP4 file written where the recording runs; no segments.
    LocalMp4 = 4,
};

} // namespace Pravik::Video
