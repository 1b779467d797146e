#include "fake_x_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace orvinade::testing {
namespace {

// Display numbers well above those of real servers, which count up from 0.
constexpr int kFirstDisplay = 40000;
constexpr int kDisplays = 19000;

// The set-up reply in the byte order the client asked for.
class Reply {
 public:
  explicit Reply(bool msb_first) : msb_first_(msb_first) {}
  Reply& U8(unsigned value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  Reply& U16(unsigned value) {
    return msb_first_ ? U8(value >> 8).U8(value) : U8(value).U8(value >> 8);
  }
  Reply& U32(std::uint32_t value) {
    return msb_first_ ? U16(value >> 16).U16(value & 0xFFFF) : U16(value & 0xFFFF).U16(value >> 16);
  }
  Reply& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  Reply& Pad(std::size_t size) {
    while (bytes_.size() < size) U8(0);
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  Reply& Text(const std::string& text) {
    bytes_ += text;
    while (bytes_.size() % 4 != 0) U8(0);
    return *this;
  }
  // The length field at offset 6 counts the 4-byte units after the 8-byte header.
  std::string Finish() {
    Reply length(msb_first_);
    length.U16(static_cast<unsigned>((bytes_.size() - 8) / 4));
    bytes_[6] = length.bytes_[0];
    bytes_[7] = length.bytes_[1];
    return bytes_;
  }

 private:
  bool msb_first_;
  std::string bytes_;
};

std::string Refusal(bool msb_first, const std::string& reason) {
  Reply reply(msb_first);
  reply.U8(0).U8(static_cast<unsigned>(reason.size()));  // Failed, the reason's length
  reply.U16(11).U16(0).U16(0);                           // protocol 11.0, the reply's length
  return reply.Text(reason).Finish();
}

}  // namespace

// One screen of 640 x 480 at depth 24, its root visual TrueColor.
std::string FakeAcceptance(bool msb_first, FakeAnswer answer) {
  constexpr std::uint32_t kRoot = 0x25;
  constexpr std::uint32_t kColormap = 0x20;
  constexpr std::uint32_t kVisual = 0x21;
  const bool unknown_status = answer == FakeAnswer::kAcceptWithUnknownStatus;
  const bool no_screen = answer == FakeAnswer::kAcceptWithNoScreen;
  Reply reply(msb_first);
  reply.U8(unknown_status ? 3 : 1).U8(0).U16(11).U16(0).U16(0);  // Success, 11.0, the length
  reply.U32(0);                                                  // release
  reply.U32(0x00400000).U32(0x001FFFFF);                         // resource ids: base and mask
  reply.U32(0);                                                  // motion buffer
  // The vendor's length, and the longest request.
  reply.U16(answer == FakeAnswer::kAcceptWithVendorPastTheEnd ? 0xFFFF : 4).U16(0xFFFF);
  reply.U8(no_screen ? 0 : 1).U8(2);  // screens, pixmap formats
  reply.U8(0).U8(0).U8(32).U8(32);    // image and bitmap order, scanline unit and pad
  reply.U8(8).U8(255).U32(0);         // keycodes, unused
  reply.Text("fake");
  reply.U8(1).U8(1).U8(32).U8(0).U32(0);    // pixmap format: depth 1
  reply.U8(24).U8(32).U8(32).U8(0).U32(0);  // pixmap format: depth 24 in 32 bits
  if (no_screen) return reply.Finish();
  reply.U32(kRoot).U32(kColormap).U32(0xFFFFFF).U32(0).U32(0);  // white, black, event masks
  reply.U16(640).U16(480).U16(169).U16(127).U16(1).U16(1);      // size, colormaps
  reply.U32(kVisual).U8(0).U8(0).U8(24).U8(1);  // root visual, backing, root depth, depths
  // Depth 24 with one visual, or with more than the reply holds.
  reply.U8(24).U8(0).U16(answer == FakeAnswer::kAcceptWithVisualsPastTheEnd ? 40 : 1).U32(0);
  reply.U32(kVisual).U8(4).U8(8).U16(256);  // TrueColor, 8 bits a channel
  reply.U32(0xFF0000).U32(0x00FF00).U32(0x0000FF).U32(0);
  return reply.Finish();
}

namespace {

bool ReadExactly(int fd, std::size_t count, std::string* out) {
  out->resize(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = read(fd, out->data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + put, bytes.size() - put, MSG_NOSIGNAL);
    if (n <= 0) return;
    put += static_cast<std::size_t>(n);
  }
}

// Until the client closes its end.
void DrainUntilClosed(int fd) {
  char buffer[256];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Reads the whole set-up request; false when the client went first. Sets the byte order.
bool ReadSetUpRequest(int fd, bool* msb_first) {
  std::string head;
  if (!ReadExactly(fd, 12, &head)) return false;
  *msb_first = head[0] == 'B';
  const auto u16 = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(head[at]);
    const auto b = static_cast<unsigned char>(head[at + 1]);
    return *msb_first ? (a << 8) | b : (b << 8) | a;
  };
  const auto padded = [](unsigned n) { return (static_cast<std::size_t>(n) + 3) / 4 * 4; };
  std::string rest;
  return ReadExactly(
      fd, padded(static_cast<unsigned>(u16(6))) + padded(static_cast<unsigned>(u16(8))), &rest);
}

// A reply of 32 bytes and `extra` units of 4 more, announced but not sent, to request `sequence`.
std::string ReplyHeader(bool msb_first, unsigned sequence, std::uint32_t extra,
                        unsigned byte1 = 0) {
  Reply reply(msb_first);
  reply.U8(1).U8(byte1).U16(sequence & 0xFFFF).U32(extra);
  return reply.Bytes();
}

// The MIT-SHM extension's major opcode on this server, and its requests'.
constexpr unsigned kShmMajor = 130;
constexpr unsigned kShmQueryVersion = 0;
constexpr unsigned kShmAttachFd = 6;
constexpr unsigned kQueryExtension = 98;
constexpr unsigned kInternAtom = 16;
constexpr unsigned kGetInputFocus = 43;
constexpr unsigned kGetWindowAttributes = 3;

// Answers the requests that wait for a reply as a server with MIT-SHM 1.2 would (and every
// other extension missing), and AttachFd, which has no reply, with one.
void ServeWithARepliedAttach(int fd, bool msb_first) {
  const auto u16 = [msb_first](const std::string& b, std::size_t at) {
    const auto x = static_cast<unsigned char>(b[at]);
    const auto y = static_cast<unsigned char>(b[at + 1]);
    return msb_first ? (x << 8) | y : (y << 8) | x;
  };
  for (unsigned sequence = 1;; ++sequence) {
    std::string head;
    if (!ReadExactly(fd, 4, &head)) return;
    const auto opcode = static_cast<unsigned char>(head[0]);
    const auto minor = static_cast<unsigned char>(head[1]);
    const unsigned units = static_cast<unsigned>(u16(head, 2));
    std::string body;
    if (units == 0 || !ReadExactly(fd, units * 4 - 4, &body)) return;
    std::string answer;
    if (opcode == kQueryExtension) {
      const std::string name = body.substr(4, static_cast<std::size_t>(u16(body, 0)));
      Reply reply(msb_first);
      reply.Raw(ReplyHeader(msb_first, sequence, 0));
      const bool shm = name == "MIT-SHM";
      reply.U8(shm ? 1 : 0).U8(shm ? kShmMajor : 0).U8(0).U8(0);  // present, opcode, events
      answer = reply.Pad(32).Bytes();
    } else if (opcode == kInternAtom) {
      Reply reply(msb_first);
      reply.Raw(ReplyHeader(msb_first, sequence, 0)).U32(0x100 + sequence);
      answer = reply.Pad(32).Bytes();
    } else if (opcode == kGetWindowAttributes) {
      Reply reply(msb_first);
      reply.Raw(ReplyHeader(msb_first, sequence, 3));  // 12 bytes beyond the 32
      reply.U32(0x21).U16(1).U8(0).U8(0);              // visual, InputOutput, gravities
      reply.U32(0).U32(0).U8(0).U8(1).U8(2).U8(0);     // planes, pixel, saves, installed, viewable
      reply.U32(0x20).U32(0).U32(0).U16(0);            // colormap, no event masks: no manager
      answer = reply.Pad(44).Bytes();
    } else if (opcode == kGetInputFocus) {
      Reply reply(msb_first);
      reply.Raw(ReplyHeader(msb_first, sequence, 0, 1)).U32(1);  // PointerRoot, to the root
      answer = reply.Pad(32).Bytes();
    } else if (opcode == kShmMajor && minor == kShmQueryVersion) {
      Reply reply(msb_first);
      reply.Raw(ReplyHeader(msb_first, sequence, 0, 1));  // shared pixmaps
      reply.U16(1).U16(2).U16(0).U16(0).U8(2);            // 1.2, uid, gid, ZPixmap
      answer = reply.Pad(32).Bytes();
    } else if (opcode == kShmMajor && minor == kShmAttachFd) {
      Reply reply(msb_first);
      answer = reply.Raw(ReplyHeader(msb_first, sequence, 0)).Pad(32).Bytes();
    }
    if (!answer.empty()) WriteAll(fd, answer);
  }
}

void Answer(int fd, FakeAnswer answer, const std::string& reason) {
  bool msb_first = false;
  if (!ReadSetUpRequest(fd, &msb_first)) return;
  switch (answer) {
    case FakeAnswer::kCloseAfterSetUp:
      return;
    case FakeAnswer::kNeverAnswer:
      DrainUntilClosed(fd);
      return;
    case FakeAnswer::kRefuse:
      WriteAll(fd, Refusal(msb_first, reason));
      DrainUntilClosed(fd);
      return;
    case FakeAnswer::kAcceptThenClose: {
      WriteAll(fd, FakeAcceptance(msb_first, answer));
      char request = 0;
      [[maybe_unused]] const ssize_t got = read(fd, &request, 1);
      return;
    }
    case FakeAnswer::kAcceptWithVendorPastTheEnd:
    case FakeAnswer::kAcceptWithNoScreen:
    case FakeAnswer::kAcceptWithVisualsPastTheEnd:
    case FakeAnswer::kAcceptWithUnknownStatus:
    case FakeAnswer::kAcceptThenSilence:
      WriteAll(fd, FakeAcceptance(msb_first, answer));
      DrainUntilClosed(fd);
      return;
    case FakeAnswer::kAcceptThenHugeReply: {
      WriteAll(fd, FakeAcceptance(msb_first, answer));
      std::string head;
      if (!ReadExactly(fd, 4, &head)) return;
      WriteAll(fd, ReplyHeader(msb_first, 1, 0xFFFFFFFF));
      DrainUntilClosed(fd);
      return;
    }
    case FakeAnswer::kAcceptThenReplyToAttach:
      WriteAll(fd, FakeAcceptance(msb_first, answer));
      ServeWithARepliedAttach(fd, msb_first);
      return;
  }
}

[[noreturn]] void Serve(int listener, int count_fd, const std::vector<FakeAnswer>& answers,
                        const std::string& reason) {
  for (std::size_t i = 0;; ++i) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      _exit(2);
    }
    const char one = 1;
    [[maybe_unused]] const ssize_t told = write(count_fd, &one, 1);
    Answer(fd, answers[std::min(i, answers.size() - 1)], reason);
    close(fd);
  }
}

}  // namespace

FakeXServer::FakeXServer(const std::vector<FakeAnswer>& answers, const std::string& reason) {
  if (answers.empty()) throw std::invalid_argument("a fake X server needs an answer");
  if (reason.size() > 255) throw std::invalid_argument("a refusal has at most 255 bytes");
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket failed");
  // The abstract socket a client tries first for ":N"; taken ones belong to other tests.
  for (int i = 0; i < kDisplays && display_name_.empty(); ++i) {
    const std::string number = std::to_string(kFirstDisplay + (getpid() * 7 + i) % kDisplays);
    const std::string path = "/tmp/.X11-unix/X" + number;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      display_name_ = ":" + number;
    }
  }
  if (display_name_.empty() || listen(listener, 8) != 0) {
    close(listener);
    throw std::runtime_error("the fake X server found no display to listen on");
  }
  int counts[2];
  if (pipe2(counts, O_CLOEXEC) != 0) {
    close(listener);
    throw std::runtime_error("pipe failed");
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(listener);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    close(counts[0]);
    Serve(listener, counts[1], answers, reason);
  }
  close(listener);
  close(counts[1]);
  count_fd_ = counts[0];
  fcntl(count_fd_, F_SETFL, O_NONBLOCK);
}

FakeXServer::~FakeXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (count_fd_ >= 0) close(count_fd_);
}

int FakeXServer::Connections() {
  char buffer[64];
  for (;;) {
    const ssize_t n = read(count_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    connections_ += static_cast<int>(n);
  }
  return connections_;
}

}  // namespace orvinade::testing
