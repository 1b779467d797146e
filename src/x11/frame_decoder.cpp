#include "x11/frame_decoder.hpp"

#include <algorithm>
#include <stdexcept>

#include "frames/jpeg_decoder.hpp"

namespace orvinade::x11 {
namespace {

std::runtime_error HolderFailure(const FrameHolder& holder, const JpegError& e) {
  return std::runtime_error("cannot decode frame holder " + std::string(holder.name) + ": " +
                            e.what());
}

std::size_t BytesOf(const FrameHolder& holder) {
  try {
    const JpegSize size = ReadJpegSize(holder.stream);
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
}

DecodedFrame DecodeHolder(const FrameHolder& holder, std::span<std::uint8_t> storage,
                          std::size_t offset, bool with_icon) {
  DecodedFrame frame;
  frame.holder_name = std::string(holder.name);
  frame.offset = offset;
  try {
    const JpegSize size = ReadJpegSize(holder.stream);
    frame.width = size.width;
    frame.height = size.height;
    const std::size_t bytes =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
    if (offset + bytes > storage.size()) throw JpegError("the picture grew since it was measured");
    frame.pixels = storage.subspan(offset, bytes);
    DecodeJpegInto(holder.stream, frame.pixels.data(), size.width * 4, PixelLayout::kBgrx);
  } catch (const JpegError& e) {
    throw HolderFailure(holder, e);
  }
  if (with_icon) frame.icon = IconFromBgrx(frame.pixels, frame.width, frame.height, kIconSize);
  return frame;
}

void Convert(DecodedFrame& frame, const PixelFormat& format) {
  if (format.IsBgrx()) return;
  ConvertBgrxRows(frame.pixels, frame.width, frame.height, frame.width * 4, format);
  frame.pixels = frame.pixels.first(static_cast<std::size_t>(format.Stride(frame.width)) *
                                    static_cast<std::size_t>(frame.height));
}

}  // namespace

std::size_t FrameDecoder::StorageSize(std::span<const FrameHolder> holders) {
  std::size_t total = 0;
  for (const FrameHolder& holder : holders) total += BytesOf(holder);
  return total;
}

FrameDecoder::FrameDecoder(std::span<const FrameHolder> holders, std::span<std::uint8_t> storage,
                           unsigned workers)
    : holders_(holders), storage_(storage) {
  std::size_t offset = 0;
  for (const FrameHolder& holder : holders) {
    offsets_.push_back(offset);
    offset += BytesOf(holder);
  }
  if (offset > storage.size()) throw std::logic_error("too little storage for the frames");
  workers =
      std::clamp(workers, 1u, static_cast<unsigned>(std::max<std::size_t>(holders.size(), 1)));
  finished_.reserve(holders.size());
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

FrameDecoder::~FrameDecoder() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Join();
}

void FrameDecoder::SetFormat(const PixelFormat& format) {
  const std::lock_guard lock(mutex_);
  format_ = format;
}

void FrameDecoder::Work() {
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
          DecodeHolder(holder, storage_, offsets_[index], holder.name == HolderNameOfFrame(0));
      std::optional<PixelFormat> format;
      {
        const std::lock_guard lock(mutex_);
        format = format_;
      }
      if (format) Convert(frame, *format);
      const std::lock_guard lock(mutex_);
      finished_.push_back({std::move(frame), format.has_value()});
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    done_.notify_all();
  }
}

std::optional<DecodedFrame> FrameDecoder::Take() {
  Finished finished;
  {
    std::unique_lock lock(mutex_);
    if (!format_) throw std::logic_error("the frames' pixel format is not set");
    if (taken_ == holders_.size()) return std::nullopt;
    done_.wait(lock, [this] { return failure_ || !finished_.empty(); });
    if (failure_) std::rethrow_exception(failure_);
    finished = std::move(finished_.back());
    finished_.pop_back();
    ++taken_;
  }
  if (!finished.converted) Convert(finished.frame, *format_);
  return std::move(finished.frame);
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
