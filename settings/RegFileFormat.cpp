/*
 * Converts registry export text into sections and values that remember their byte offsets, and
 * formats values back into such text. ParseRegFile walks the lines with one TLineReader and hands
 * each value line to ParseValue, which pulls further lines from the same reader while hex data
 * continues. SetRegFileValue splices one formatted entry in at the recorded offsets, so the
 * document must come from exactly the text passed with it. After a change the offsets no longer
 * fit, and the new text has to be parsed before the next one.
 */
#include "RegFileFormat.h"

#include <algorithm>

namespace {

constexpr std::string_view Header = "REGEDIT4";
// Hex data is wrapped like the registry editor does it, so lines stay readable.
constexpr size_t WrapColumn = 77;

// ASCII only and independent of the locale; bytes above 127 compare as they are.
char Lower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool StartsWithNoCase(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && SameRegName(S.substr(0, Prefix.size()), Prefix);
}

// CR is not stripped here, because TLineReader has already taken it off the line. The result is a
// view into S.
std::string_view Trim(std::string_view S) {
  const auto First = S.find_first_not_of(" \t");
  if (First == std::string_view::npos) return {};
  return S.substr(First, S.find_last_not_of(" \t") - First + 1);
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// 1 to MaxDigits hex digits and nothing else.
bool ParseHexNumber(std::string_view S, size_t MaxDigits, uint32_t& Result) {
  if (S.empty() || S.size() > MaxDigits) return false;
  Result = 0;
  for (const char C : S) {
    const int D = HexDigit(C);
    if (D < 0) return false;
    // Callers allow at most 8 digits, so the shift never pushes one out of the 32 bits: "202" goes
    // 2, 0x20, 0x202.
    Result = (Result << 4) | static_cast<uint32_t>(D);
  }
  return true;
}

// Fills from the right, lowest four bits first, and leaves leading zeros: 514 with 8 digits gives
// "00000202". Digits beyond the requested count are dropped.
std::string HexNumber(uint32_t Value, int Digits) {
  static constexpr char Digit[] = "0123456789abcdef";
  std::string S(static_cast<size_t>(Digits), '0');
  for (int I = Digits - 1; I >= 0; --I, Value >>= 4) S[static_cast<size_t>(I)] = Digit[Value & 0xF];
  return S;
}

// Physical lines: the text without its line end, and where the line (with its end) lies.
class TLineReader {
 public:
  // Line is a view into this text, which must outlive the reader and whatever is cut from Line.
  explicit TLineReader(std::string_view Text) : FText(Text) {}

  // The public fields describe a line only after this returned true. A last line without a newline
  // still counts as a line, while a newline at the very end does not start another, empty one.
  bool Next() {
    if (FPos >= FText.size()) return false;
    Begin = FPos;
    const size_t Newline = FText.find('\n', FPos);
    // End lies past the newline, so the range from Begin to End covers the whole line and the next
    // line starts there.
    End = Newline == std::string_view::npos ? FText.size() : Newline + 1;
    Line =
        FText.substr(Begin, (Newline == std::string_view::npos ? FText.size() : Newline) - Begin);
    EndsWithCr = !Line.empty() && Line.back() == '\r';
    if (EndsWithCr) Line.remove_suffix(1);
    FPos = End;
    ++Number;
    return true;
  }

  std::string_view Line;
  size_t Begin = 0;
  size_t End = 0;
  size_t Number = 0;
  bool EndsWithCr = false;

 private:
  std::string_view FText;
  size_t FPos = 0;
};

// A quoted string starting at S[Pos] (the quote); Pos ends after the closing quote.
std::string ParseQuoted(std::string_view S, size_t& Pos, size_t Line) {
  std::string Result;
  for (++Pos; Pos < S.size(); ++Pos) {
    const char C = S[Pos];
    if (C == '"') {
      ++Pos;
      return Result;
    }
    if (C == '\\') {
      // A backslash as the last character leaves nothing to escape, so the string counts as
      // unclosed.
      if (++Pos >= S.size()) break;
      if (S[Pos] != '\\' && S[Pos] != '"')
        throw ERegFileSyntax(Line, "only \\\\ and \\\" may follow a backslash in a string");
    }
    Result += S[Pos];
  }
  throw ERegFileSyntax(Line, "a string has no closing quote");
}

// Escapes exactly the two characters that ParseQuoted unescapes, so a text without line breaks
// survives the round trip.
std::string Quote(std::string_view S) {
  std::string Result = "\"";
  for (const char C : S) {
    if (C == '\\' || C == '"') Result += '\\';
    Result += C;
  }
  return Result + '"';
}

TRegValue ParseHexData(std::string_view Data, size_t Line) {
  TRegValue Value;
  size_t Colon = Data.find(':');
  if (Colon == std::string_view::npos) throw ERegFileSyntax(Line, "hex data needs a colon");
  const std::string_view Kind = Trim(Data.substr(0, Colon));
  if (SameRegName(Kind, "hex")) {
    Value.Type = RegType::Binary;
  } else {
    // The caller has checked that Kind starts with "hex". In "hex(7)", six characters long, the
    // digits start at index 4 and number 6 - 5 = 1; "hex()" is too short and is refused.
    const bool Bracketed = Kind.size() > 5 && Kind[3] == '(' && Kind.back() == ')';
    if (!Bracketed || !ParseHexNumber(Kind.substr(4, Kind.size() - 5), 8, Value.Type))
      throw ERegFileSyntax(Line, "the type in hex(N) must be a hex number");
  }
  const std::string_view Bytes = Trim(Data.substr(Colon + 1));
  // No bytes at all is valid and gives empty data. Pos may equal the size so that a trailing comma
  // yields one more, empty item, which is refused: "01," fails at Pos 3.
  for (size_t Pos = 0; !Bytes.empty() && Pos <= Bytes.size();) {
    const size_t Comma = std::min(Bytes.find(',', Pos), Bytes.size());
    uint32_t Byte = 0;
    if (!ParseHexNumber(Trim(Bytes.substr(Pos, Comma - Pos)), 2, Byte))
      throw ERegFileSyntax(Line, "data bytes must be hex pairs separated by commas");
    Value.Data += static_cast<char>(Byte);
    Pos = Comma + 1;
  }
  return Value;
}

TRegValue ParseDword(std::string_view Digits, size_t Line) {
  uint32_t Number = 0;
  if (!ParseHexNumber(Digits, 8, Number))
    throw ERegFileSyntax(Line, "dword: needs 1 to 8 hex digits");
  return {RegType::Dword, DwordBytes(Number)};
}

// A value's line, and the lines that continue its hex data.
TRegFileValue ParseValue(TLineReader& Reader) {
  // Kept because the reader may move on; errors in continued data name the line the value starts
  // on.
  const size_t Line = Reader.Number;
  const std::string_view Text = Trim(Reader.Line);
  TRegFileValue Entry;
  Entry.Begin = Reader.Begin;
  size_t Pos = 0;
  // ParseRegFile calls this only for lines starting with @ or a quote, so Text is not empty. @
  // leaves Name empty, which is how the unnamed value is represented.
  if (Text[0] == '@')
    ++Pos;
  else
    Entry.Name = ParseQuoted(Text, Pos, Line);
  while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
  if (Pos >= Text.size() || Text[Pos] != '=')
    throw ERegFileSyntax(Line, "a value name must be followed by =");
  const std::string_view Data = Trim(Text.substr(Pos + 1));

  if (StartsWithNoCase(Data, "hex")) {
    std::string Joined(Data);
    // Joins the lines before parsing: "hex:01,\" followed by "  02" becomes "hex:01,02". The loop
    // looks at the end of the joined text again, so a continuation line can itself be continued.
    while (!Joined.empty() && Joined.back() == '\\') {
      Joined.pop_back();
      if (!Reader.Next()) throw ERegFileSyntax(Line, "hex data goes on past the end of the file");
      Joined += Trim(Reader.Line);
    }
    Entry.Value = ParseHexData(Joined, Line);
  } else if (StartsWithNoCase(Data, "dword:")) {
    Entry.Value = ParseDword(Data.substr(6), Line);
  } else if (!Data.empty() && Data[0] == '"') {
    size_t End = 0;
    // The quoted form leaves out the terminating NUL, which the stored data includes; "" becomes a
    // single NUL byte.
    Entry.Value = {RegType::Sz, ParseQuoted(Data, End, Line) + '\0'};
    if (End != Data.size()) throw ERegFileSyntax(Line, "nothing may follow a string");
  } else {
    throw ERegFileSyntax(Line, "a value must be a \"string\", dword: or hex data");
  }
  // Read after any continuation lines, so replacing Begin to End removes all of them.
  Entry.End = Reader.End;
  return Entry;
}

// REG_SZ data that a quoted string gives back exactly: text, then one NUL, and nothing in
// the text that would end the string or the line early.
bool IsPlainString(const std::string& Data) {
  // The first NUL, CR or LF must be the final byte. Data with no NUL at the end, or with a second
  // one, goes out as hex instead.
  return !Data.empty() && Data.back() == '\0' &&
         Data.find_first_of(std::string_view("\0\r\n", 3)) == Data.size() - 1;
}

std::string FormatHex(std::string Line, const TRegValue& Value, const std::string& LineEnd) {
  if (Value.Type == RegType::Binary) {
    Line += "hex:";
  } else {
    const std::string Type = HexNumber(Value.Type, 8);
    // Strips leading zeros but keeps at least the last digit: type 7 gives "hex(7):", and type 0,
    // where no other digit is found, gives "hex(0):".
    Line += "hex(" + Type.substr(std::min<size_t>(Type.find_first_not_of('0'), 7)) + "):";
  }
  size_t Column = Line.size();
  for (size_t I = 0; I < Value.Data.size(); ++I) {
    std::string Item = HexNumber(static_cast<uint8_t>(Value.Data[I]), 2);
    if (I + 1 < Value.Data.size()) Item += ',';
    // The comma counts as part of the item, the backslash does not. After an 8-character start
    // such as "A"=hex: there is room for 23 items of 3, since 8 + 69 = 77, and the next one wraps.
    if (Column + Item.size() > WrapColumn) {
      Line += "\\" + LineEnd + "  ";
      Column = 2;
    }
    Line += Item;
    Column += Item.size();
  }
  return Line + LineEnd;
}

}  // namespace

bool SameRegName(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [](char X, char Y) { return Lower(X) == Lower(Y); });
}

TRegFileDocument ParseRegFile(std::string_view Text) {
  TRegFileDocument Document;
  if (Text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Document;
  TLineReader Reader(Text);
  Reader.Next();
  // The header must be on the very first line and match in case; only blanks around it are
  // ignored.
  if (Trim(Reader.Line) != Header) throw ERegFileSyntax(1, "the first line must be REGEDIT4");
  if (Reader.EndsWithCr) Document.LineEnd = "\r\n";
  while (Reader.Next()) {
    const std::string_view Line = Trim(Reader.Line);
    if (Line.empty() || Line[0] == ';') continue;
    if (Line[0] == '[') {
      if (Line.size() < 3 || Line.back() != ']')
        throw ERegFileSyntax(Reader.Number, "a key line must be [key name]");
      // The section's End starts right after the key line, so a new value can be placed even when
      // the section has none.
      Document.Sections.push_back({std::string(Line.substr(1, Line.size() - 2)), Reader.End, {}});
    } else if (Line[0] == '"' || Line[0] == '@') {
      if (Document.Sections.empty())
        throw ERegFileSyntax(Reader.Number, "a value comes before the first [key] line");
      auto& Section = Document.Sections.back();
      Section.Values.push_back(ParseValue(Reader));
      // Moves only with values, so comments after the last value stay behind a newly added one.
      Section.End = Section.Values.back().End;
    } else {
      throw ERegFileSyntax(Reader.Number, "a line must be a [key], a value or a ; comment");
    }
  }
  return Document;
}

std::string NewRegFile(const std::string& Key) {
  return std::string(Header) + "\n\n[" + Key + "]\n";
}

const TRegFileValue* FindRegFileValue(const TRegFileDocument& Document, const std::string& Key,
                                      const std::string& Name) {
  // Runs through all sections without stopping, as a key may have several. The pointer goes into
  // Document and is valid only while that stays unchanged.
  const TRegFileValue* Found = nullptr;
  for (const auto& Section : Document.Sections)
    if (SameRegName(Section.Key, Key))
      for (const auto& Entry : Section.Values)
        if (SameRegName(Entry.Name, Name)) Found = &Entry;
  return Found;
}

// Quotes and backslashes are fine because Quote escapes them, but the format has no escape for a
// line break.
bool IsStorableValueName(const std::string& Name) {
  return Name.find_first_of("\r\n") == std::string::npos;
}

std::string SetRegFileValue(std::string_view Text, const TRegFileDocument& Document,
                            const std::string& Key, const std::string& Name,
                            const TRegValue& Value) {
  const std::string Entry = FormatRegFileValue(Name, Value, Document.LineEnd);
  // A blank text has no header yet, so the whole file is built anew.
  if (Text.find_first_not_of(" \t\r\n") == std::string_view::npos) return NewRegFile(Key) + Entry;

  std::string Result(Text);
  // Entry carries its own line end, so a replaced last line that lacked one gains it.
  if (const TRegFileValue* Old = FindRegFileValue(Document, Key, Name))
    return Result.replace(Old->Begin, Old->End - Old->Begin, Entry);

  const TRegFileSection* Last = nullptr;
  for (const auto& Section : Document.Sections)
    if (SameRegName(Section.Key, Key)) Last = &Section;
  // The last line may lack its line end; the new line must not continue it.
  const auto LineBreakBefore = [&](size_t At) {
    return At > 0 && Text[At - 1] != '\n' ? Document.LineEnd : std::string();
  };
  if (Last) return Result.insert(Last->End, LineBreakBefore(Last->End) + Entry);
  return Result + LineBreakBefore(Text.size()) + Document.LineEnd + "[" + Key + "]" +
         Document.LineEnd + Entry;
}

std::string FormatRegFileValue(const std::string& Name, const TRegValue& Value,
                               const std::string& LineEnd) {
  // The order of the cases matters: the short forms are used only when they give back the same
  // type and bytes. A REG_DWORD that is not 4 bytes long becomes hex(4):, and a REG_SZ that is not
  // plain becomes hex(1):.
  std::string Line = (Name.empty() ? std::string("@") : Quote(Name)) + "=";
  if (Value.Type == RegType::Sz && IsPlainString(Value.Data))
    return Line + Quote(std::string_view(Value.Data).substr(0, Value.Data.size() - 1)) + LineEnd;
  if (Value.Type == RegType::Dword && Value.Data.size() == 4)
    return Line + "dword:" + HexNumber(DwordFromBytes(Value.Data), 8) + LineEnd;
  return FormatHex(std::move(Line), Value, LineEnd);
}
