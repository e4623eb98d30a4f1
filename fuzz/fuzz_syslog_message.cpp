// Feeds arbitrary datagram bytes to the syslog parser and checks what must hold for any of
// them: the fields stay in range, everything shown comes from the datagram, and the result
// depends on the bytes and the receive time only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ReceiveTime.h"
#include "SyslogUtils.h"

namespace {

// Any fixed moment: the fuzzer has to see the same result for the same bytes.
constexpr std::time_t kReceiveTime = 1000000000;

bool SameMessage(const TSyslogMessage& A, const TSyslogMessage& B) {
  return A.Facility == B.Facility && A.Severity == B.Severity && A.Date == B.Date &&
         A.Host == B.Host && A.Text == B.Text;
}

// A time stamp taken from the datagram is three tokens joined by single blanks; the tokens,
// the host and the text lie in the input in that order without overlapping.
bool FieldsComeFromInput(std::string_view Input, const TSyslogMessage& Message) {
  const std::string_view Date = Message.Date;
  size_t Pos = 0;
  size_t TokenBegin = 0;
  for (int Token = 0; Token < 3; ++Token) {
    const size_t Blank = Token < 2 ? Date.find(' ', TokenBegin) : Date.size();
    if (Blank == std::string_view::npos) return false;
    const std::string_view Piece = Date.substr(TokenBegin, Blank - TokenBegin);
    if (Token == 2 && Piece.find(' ') != std::string_view::npos) return false;
    const size_t Found = Input.find(Piece, Pos);
    if (Found == std::string_view::npos) return false;
    Pos = Found + Piece.size();
    TokenBegin = Blank + 1;
  }
  const size_t HostAt = Input.find(Message.Host, Pos);
  if (HostAt == std::string_view::npos) return false;
  return HostAt + Message.Host.size() <= Input.size() - Message.Text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const TSyslogMessage Message = ParseSyslogMessage(Input, kReceiveTime);

  FUZZ_CHECK(Message.Facility >= -1 && Message.Facility <= 8191);
  FUZZ_CHECK(Message.Severity >= -1 && Message.Severity <= 7);
  FUZZ_CHECK((Message.Facility == -1) == (Message.Severity == -1));

  FUZZ_CHECK(Input.ends_with(Message.Text));
  FUZZ_CHECK(Message.Host.find(' ') == std::string::npos);
  static const std::string ReceiveDate = FormatReceiveTime(kReceiveTime);
  FUZZ_CHECK((Message.Date == ReceiveDate && Message.Host.empty()) ||
             FieldsComeFromInput(Input, Message));

  FUZZ_CHECK(SameMessage(Message, ParseSyslogMessage(Input, kReceiveTime)));

  // The list shows these names for every row, whatever the numbers.
  FUZZ_CHECK(!FacilityToStr(Message.Facility).empty());
  FUZZ_CHECK(!SeverityToStr(Message.Severity).empty());
  return 0;
}
