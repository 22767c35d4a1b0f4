// Owners of libwebp's handles and of the buffers it allocates inside caller-held structs, so that
// every path out of a read or a write releases them.
#pragma once

#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace pelmora::webp {

struct DemuxerDelete {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerPtr = std::unique_ptr<WebPDemuxer, DemuxerDelete>;

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoderPtr = std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete>;

// The struct itself lives on the caller's stack; only what the library put into it is freed.
struct ChunkIteratorRelease {
  void operator()(WebPChunkIterator* iterator) const { WebPDemuxReleaseChunkIterator(iterator); }
};
using ChunkIteratorGuard = std::unique_ptr<WebPChunkIterator, ChunkIteratorRelease>;

struct DecBufferFree {
  void operator()(WebPDecBuffer* buffer) const { WebPFreeDecBuffer(buffer); }
};
using DecBufferGuard = std::unique_ptr<WebPDecBuffer, DecBufferFree>;

struct PictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
using PictureGuard = std::unique_ptr<WebPPicture, PictureFree>;

struct MemoryWriterClear {
  void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
using MemoryWriterGuard = std::unique_ptr<WebPMemoryWriter, MemoryWriterClear>;

struct MuxDelete {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using MuxPtr = std::unique_ptr<WebPMux, MuxDelete>;

struct DataClear {
  void operator()(WebPData* data) const { WebPDataClear(data); }
};
using DataGuard = std::unique_ptr<WebPData, DataClear>;

}  // namespace pelmora::webp
