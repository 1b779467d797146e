// Decoding of the 24 holders' streams on worker threads while the main thread hands each finished
// frame to the server. Workers decode into memory of their own, convert to the window's format and
// hand each frame to the caller's store; they never touch the X connection. It owns the threads and
// their scratch memory; every worker has finished once Join returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_holders.hpp"
#include "frames/jpeg_decoder.hpp"
#include "x11/pixel_format.hpp"

namespace orvinade::x11 {

inline constexpr int kIconSize = 64;

struct DecodedFrame {
  std::size_t index = 0;  // of its holder in the list the decoder was given
  std::string holder_name;
  int width = 0;
  int height = 0;
  // The rows in the window's pixel format, format.Stride apart, where the store keeps them;
  // empty when the store keeps them only where the server reads them.
  std::span<const std::uint8_t> pixels;
  // Only for the holder of frame 0: the window icon as 0xAARRGGBB values, row by row.
  std::vector<std::uint32_t> icon;
};

// Takes the converted pixels of holder `index` on the worker that decoded them, once per holder,
// and says where they stay for the main thread (empty: nowhere it needs). `pixels` is the
// worker's scratch memory, reused once the store returns. It may throw; it must not touch the
// X connection.
using FrameStore = std::function<std::span<const std::uint8_t>(
    std::size_t index, std::span<const std::uint8_t> pixels)>;

class FrameDecoder {
 public:
  // The size `holder`'s stream declares. Throws std::runtime_error naming the holder when its
  // header cannot be read.
  static JpegSize FrameSize(const FrameHolder& holder);

  // Starts decoding every holder of `holders` into `format` on `workers` threads (at least one).
  FrameDecoder(std::span<const FrameHolder> holders, const PixelFormat& format, FrameStore store,
               unsigned workers);
  ~FrameDecoder();  // stops the workers after their current decode and joins them
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Waits for the next frame to be stored, in whatever order they finish. Empty once every frame
  // was taken. Rethrows a failure of a decode, which names the holder, or of the store.
  std::optional<DecodedFrame> Take();

  // Waits until every worker has ended.
  void Join();

 private:
  void Work(std::span<std::uint8_t> scratch);

  std::span<const FrameHolder> holders_;
  PixelFormat format_;
  FrameStore store_;
  std::size_t scratch_bytes_ = 0;  // each worker's: the largest frame as B, G, R, X rows
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t next_ = 0;   // the next holder a worker starts on
  std::size_t taken_ = 0;  // frames handed over by Take
  bool stop_ = false;
  std::vector<DecodedFrame> finished_;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

// The window icon: the middle square of the left view of a frame decoded as B, G, R, X rows,
// each icon pixel the mean of the block it stands for.
std::vector<std::uint32_t> IconFromBgrx(std::span<const std::uint8_t> bgrx, int width, int height,
                                        int size);

}  // namespace orvinade::x11
