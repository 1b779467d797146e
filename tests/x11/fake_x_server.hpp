// Fake X servers for the tests of opening a display: a listener on the abstract local socket of a
// free display number, run in a child process of its own, that answers each connection as the
// test scripted it. It speaks just enough of the connection set-up for that. Test code only; it
// knows nothing of the viewer.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvinade::testing {

enum class FakeAnswer {
  kCloseAfterSetUp,  // reads the set-up request, then closes the connection
  kNeverAnswer,      // reads the set-up request and says nothing until the client goes
  kRefuse,           // answers the set-up with Failed and the server's reason
  kAcceptThenClose,  // answers with a screen of depth 24, closes at the first request
  // Accepts the set-up with a reply whose lists do not fit in it, or say what no server says.
  kAcceptWithVendorPastTheEnd,
  kAcceptWithNoScreen,
  kAcceptWithVisualsPastTheEnd,
  kAcceptWithUnknownStatus,
  kAcceptThenSilence,    // accepts, then reads every request and answers none
  kAcceptThenHugeReply,  // accepts, then announces a reply of 16 GiB to the first request
  // Accepts and answers as a server with MIT-SHM would, but answers AttachFd, which has no
  // reply, with a reply.
  kAcceptThenReplyToAttach,
};

// The bytes of a set-up reply that accepts the connection with one screen of depth 24, in the
// byte order a client asked for, with the flaw `answer` names (any other answer: none).
std::string FakeAcceptance(bool msb_first, FakeAnswer answer);

class FakeXServer {
 public:
  // Connection i gets answers[i]; the last answer goes for every connection after it. `reason`
  // is what kRefuse says (at most 255 bytes). Throws std::runtime_error when it cannot listen.
  explicit FakeXServer(const std::vector<FakeAnswer>& answers, const std::string& reason = {});
  ~FakeXServer();  // kills the server process and reaps it
  FakeXServer(const FakeXServer&) = delete;
  FakeXServer& operator=(const FakeXServer&) = delete;

  const std::string& display_name() const { return display_name_; }

  // How many connections the server has taken so far.
  int Connections();

 private:
  pid_t pid_ = -1;
  int count_fd_ = -1;  // one byte from the server for each connection it took
  int connections_ = 0;
  std::string display_name_;
};

}  // namespace orvinade::testing
