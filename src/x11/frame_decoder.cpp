#include "x11/frame_decoder.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "frames/jpeg_decoder.hpp"

namespace orvinade::x11 {
namespace {

std::runtime_error HolderFailure(const FrameHolder& holder, const JpegError& e) {
  return std::runtime_error("cannot decode frame holder " + std::string(holder.name) + ": " +
                            e.what());
}

std::size_t BgrxBytes(JpegSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
}

// Decodes `holder` into `scratch` and converts it to `format` in place.
DecodedFrame DecodeHolder(const FrameHolder& holder, const PixelFormat& format, bool with_icon,
                          std::span<std::uint8_t> scratch) {
  DecodedFrame frame;
  frame.holder_name = std::string(holder.name);
  std::span<std::uint8_t> pixels;
  try {
    const JpegSize size = ReadJpegSize(holder.stream);
    frame.width = size.width;
    frame.height = size.height;
    if (scratch.size() < BgrxBytes(size)) throw JpegError("the picture grew since it was measured");
    pixels = scratch.first(BgrxBytes(size));
    DecodeJpegInto(holder.stream, pixels.data(), size.width * 4, PixelLayout::kBgrx);
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
  if (with_icon) frame.icon = IconFromBgrx(pixels, frame.width, frame.height, kIconSize);
  if (!format.IsBgrx()) ConvertBgrxRows(pixels, frame.width, frame.height, frame.width * 4, format);
  frame.pixels = pixels.first(static_cast<std::size_t>(format.Stride(frame.width)) *
                              static_cast<std::size_t>(frame.height));
  return frame;
}

}  // namespace

JpegSize FrameDecoder::FrameSize(const FrameHolder& holder) {
  try {
    return ReadJpegSize(holder.stream);
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
}

FrameDecoder::FrameDecoder(std::span<const FrameHolder> holders, const PixelFormat& format,
                           FrameStore store, unsigned workers)
    : holders_(holders), format_(format), store_(std::move(store)) {
  workers =
      std::clamp(workers, 1u, static_cast<unsigned>(std::max<std::size_t>(holders.size(), 1)));
  for (const FrameHolder& holder : holders) {
    scratch_bytes_ = std::max(scratch_bytes_, BgrxBytes(FrameSize(holder)));
  }
  // One allocation made here for all workers: memory a worker's first allocation would get
  // costs it a new malloc arena, and its system calls wait on the ones that start the threads.
  scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(scratch_bytes_ * workers);
  finished_.reserve(holders.size());
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back(
        [this, i] { Work(std::span(scratch_.get() + scratch_bytes_ * i, scratch_bytes_)); });
  }
}

FrameDecoder::~FrameDecoder() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Join();
}

void FrameDecoder::Work(std::span<std::uint8_t> scratch) {
  for (;;) {
    std::size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      if (stop_ || failure_ || next_ >= holders_.size()) return;
      index = next_++;
    }
    const FrameHolder& holder = holders_[index];
    try {
      DecodedFrame frame =
          DecodeHolder(holder, format_, holder.name == HolderNameOfFrame(0), scratch);
      frame.index = index;
      frame.pixels = store_(index, frame.pixels);
      const std::lock_guard lock(mutex_);
      finished_.push_back(std::move(frame));
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    done_.notify_all();
  }
}

std::optional<DecodedFrame> FrameDecoder::Take() {
  std::unique_lock lock(mutex_);
  if (taken_ == holders_.size()) return std::nullopt;
  done_.wait(lock, [this] { return failure_ || !finished_.empty(); });
  if (failure_) std::rethrow_exception(failure_);
  DecodedFrame frame = std::move(finished_.back());
  finished_.pop_back();
  ++taken_;
  return frame;
}

void FrameDecoder::Join() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

std::vector<std::uint32_t> IconFromBgrx(std::span<const std::uint8_t> bgrx, int width, int height,
                                        int size) {
  const int side = std::min(width / 2, height);
  const int top = (height - side) / 2;
  const int block = std::max(side / size, 1);
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < block; ++dy) {
        for (int dx = 0; dx < block; ++dx) {
          const std::size_t at =
              (static_cast<std::size_t>(top + y * block + dy) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x * block + dx)) *
              4;
          for (std::size_t c = 0; c < 3; ++c) sum[c] += bgrx[at + c];
        }
      }
      const auto n = static_cast<std::uint32_t>(block * block);
      icon[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
           static_cast<std::size_t>(x)] =
          0xFF000000u | (sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n);
    }
  }
  return icon;
}

}  // namespace orvinade::x11
