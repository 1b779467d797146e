// Decoding of the 24 holders' streams on worker threads while the main thread opens the
// connection and builds the window. Workers only decode and convert pixels in memory; they
// never touch the X connection. It owns the threads and the decoded buffers until they are
// taken; every worker has finished once Join returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_holders.hpp"
#include "x11/pixel_format.hpp"

namespace orvinade::x11 {

inline constexpr int kIconSize = 64;

struct DecodedFrame {
  std::string holder_name;
  int width = 0;
  int height = 0;
  std::size_t offset = 0;          // where `pixels` start in the decoder's storage
  std::span<std::uint8_t> pixels;  // rows in the window's pixel format, format.Stride apart
  // Only for the holder of frame 0: the window icon as 0xAARRGGBB values, row by row.
  std::vector<std::uint32_t> icon;
};

class FrameDecoder {
 public:
  // The bytes of storage that decoding `holders` needs: four per pixel of every frame. Throws
  // std::runtime_error naming the holder whose header cannot be read.
  static std::size_t StorageSize(std::span<const FrameHolder> holders);

  // Starts decoding every holder of `holders` into `storage`, of StorageSize bytes at least, on
  // `workers` threads (at least one).
  FrameDecoder(std::span<const FrameHolder> holders, std::span<std::uint8_t> storage,
               unsigned workers);
  ~FrameDecoder();  // stops the workers after their current decode and joins them
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // The pixel format the frames must end up in, once the window's visual is known. Frames
  // decoded after this call are converted on the workers, the others by Take.
  void SetFormat(const PixelFormat& format);

  // Waits for the next frame to finish, in whatever order they finish, and hands it over in the
  // format given to SetFormat (which must have been called). Empty once every frame was taken.
  // Rethrows a decoding failure, which names the holder and the decoder's reason.
  std::optional<DecodedFrame> Take();

  // Waits until every worker has ended.
  void Join();

 private:
  void Work();

  std::span<const FrameHolder> holders_;
  std::span<std::uint8_t> storage_;
  std::vector<std::size_t> offsets_;  // of each holder's pixels in storage_
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t next_ = 0;   // the next holder a worker starts on
  std::size_t taken_ = 0;  // frames handed over by Take
  bool stop_ = false;
  std::optional<PixelFormat> format_;
  struct Finished {
    DecodedFrame frame;
    bool converted = false;
  };
  std::vector<Finished> finished_;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

// The window icon: the middle square of the left view of a frame decoded as B, G, R, X rows,
// each icon pixel the mean of the block it stands for.
std::vector<std::uint32_t> IconFromBgrx(std::span<const std::uint8_t> bgrx, int width, int height,
                                        int size);

}  // namespace orvinade::x11
