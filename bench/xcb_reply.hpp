// Ownership of what XCB hands back (replies, errors): freed with free() when it goes out of
// scope. Owns nothing else.
#pragma once

#include <cstdlib>

namespace orvinade::bench {

template <typename T>
class XcbReply {
 public:
  explicit XcbReply(T* reply) : p_(reply) {}
  ~XcbReply() { std::free(p_); }
  XcbReply(const XcbReply&) = delete;
  XcbReply& operator=(const XcbReply&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

}  // namespace orvinade::bench
