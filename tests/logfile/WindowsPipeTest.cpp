// A Windows named pipe as the log, with its reader in the test's own process. Each line opens
// the pipe anew, so each takes an instance of the pipe of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LogFileFixture.h"
#include "PipeInstance.h"

namespace {

// A name no other test program uses, the same for every instance of the pipe.
std::wstring PipeName(const std::wstring& What) {
  return L"\\\\.\\pipe\\quillmere-log-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + What;
}

std::string Narrow(const std::wstring& Name) { return {Name.begin(), Name.end()}; }

const std::string Refused = "I/O error " + std::to_string(ERROR_NOT_ENOUGH_QUOTA);

// A reader that does not read: a line that fits the pipe's buffer goes in at once all the
// same, and a longer one is refused at once, with nothing of it in the pipe, instead of
// waiting for a reader that would take it only in part.
TEST(WindowsPipeTest, ALineGoesInWholeWhenItFitsThePipesBufferAndNotAtAllOtherwise) {
  const struct {
    const char* Name;
    size_t Length;  // without its CR LF
    bool Fits;
  } Cases[] = {
      {"short", 10, true},
      {"as long as the buffer", 4094, true},
      {"a byte longer", 4095, false},
      {"far longer", 10000, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::wstring Name = PipeName(std::to_wstring(C.Length));
    TPipeInstance Stalled(Name, 4096);
    ASSERT_TRUE(Stalled.IsOpen());
    const std::string Text(C.Length, 'x');
    const auto Error = AppendError(Narrow(Name), Text);
    EXPECT_EQ(Error, C.Fits ? std::nullopt : std::optional(Refused));
    const std::string Seen = Stalled.Drain();
    EXPECT_EQ(Seen.size(), C.Fits ? C.Length + 2 : 0);
    EXPECT_TRUE(Seen == (C.Fits ? Text + "\r\n" : "")) << "the pipe holds a piece of the line";
  }
}

// A reader that reads slowly, 512 bytes every 30 ms: the lines of a datagram's size (7,001
// characters) go in whole where the pipe's buffer holds them, and are refused with nothing of
// them in the pipe where it does not, even by a byte. None is begun and given up.
TEST(WindowsPipeTest, ASlowReaderGetsEachLineWholeOrNothingOfIt) {
  const struct {
    DWORD Buffer;
    bool Fits;
  } Cases[] = {{4096, false}, {7002, false}, {7003, true}, {65536, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Buffer) + " bytes of buffer");
    int Whole = 0, Failed = 0;
    for (int N = 0; N < 6; ++N) {
      const std::wstring Name = PipeName(std::to_wstring(C.Buffer) + L"-" + std::to_wstring(N));
      TSlowReader Reader(Name, C.Buffer, 512, 30);
      ASSERT_TRUE(Reader.IsOpen());
      const std::string Text = std::to_string(N) + std::string(7000, 'x');
      const auto Error = AppendError(Narrow(Name), Text);
      const std::string Seen = Reader.Stop();
      if (!Error && Seen == Text + "\r\n") ++Whole;
      if (Error == Refused && Seen.empty()) ++Failed;
      EXPECT_TRUE(Error ? Seen.empty() : Seen == Text + "\r\n")
          << (Error ? *Error : "no error") << ", the reader got " << Seen.size() << " bytes";
    }
    EXPECT_EQ(Whole, C.Fits ? 6 : 0);
    EXPECT_EQ(Failed, C.Fits ? 0 : 6);
  }
}

// A pipe server that leaves the buffer's size to the system (0, as .NET's do by default) gets
// its lines from a reader that reads as they come: a size it does not name refuses nothing.
TEST(WindowsPipeTest, APipeWithoutABufferOfItsOwnGetsEachLineFromAReaderThatKeepsUp) {
  for (const size_t Length : {10, 7000, 60000}) {
    SCOPED_TRACE(std::to_string(Length) + " characters");
    const std::wstring Name = PipeName(L"unsized-" + std::to_wstring(Length));
    TSlowReader Reader(Name, 0, 65536, 0);
    ASSERT_TRUE(Reader.IsOpen());
    const std::string Text(Length, 'x');
    EXPECT_EQ(AppendError(Narrow(Name), Text), std::nullopt);
    EXPECT_TRUE(Reader.Stop() == Text + "\r\n") << "the line did not arrive whole";
  }
}

}  // namespace
