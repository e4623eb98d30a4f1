// A stand-in for netsh's firewall rules under Wine, whose own netsh answers 0 to everything
// and keeps no rule. The Windows installer test puts it in place of netsh.exe in its prefix.
// It keeps the rules in a text file, QUILLMERE_FIREWALL_RULES, one line per rule: its name and
// the fields the add command gave it ("dir=in", "program=C:\...\Quillmere.exe", ...), split
// by '|'. It answers "show", "add", "set ... new program=" and "delete" as the installer
// uses them: 0 when done, 1 when there is no such rule, 2 when not understood.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct TRule {
  std::string Name;
  std::vector<std::string> Fields;
};

std::string RulesFile() {
  const char* Path = std::getenv("QUILLMERE_FIREWALL_RULES");
  if (Path == nullptr) {
    std::cerr << "QUILLMERE_FIREWALL_RULES is not set\n";
    std::exit(2);
  }
  return Path;
}

std::vector<TRule> Load() {
  std::vector<TRule> Rules;
  std::ifstream In(RulesFile());
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty()) continue;
    TRule Rule;
    size_t Start = 0;
    for (size_t Bar = Line.find('|');; Bar = Line.find('|', Start)) {
      std::string Part =
          Line.substr(Start, Bar == std::string::npos ? std::string::npos : Bar - Start);
      if (Start == 0)
        Rule.Name = Part;
      else
        Rule.Fields.push_back(Part);
      if (Bar == std::string::npos) break;
      Start = Bar + 1;
    }
    Rules.push_back(Rule);
  }
  return Rules;
}

void Save(const std::vector<TRule>& Rules) {
  std::ofstream Out(RulesFile(), std::ios::trunc);
  for (const TRule& Rule : Rules) {
    Out << Rule.Name;
    for (const std::string& Field : Rule.Fields) Out << '|' << Field;
    Out << '\n';
  }
}

bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

}  // namespace

// Arguments come as the C runtime splits them: name="Quillmere (syslog, UDP in)" is one.
int main(int Argc, char** Argv) {
  const std::vector<std::string> Args(Argv + 1, Argv + Argc);
  if (Args.size() < 5 || Args[0] != "advfirewall" || Args[1] != "firewall" || Args[3] != "rule" ||
      !StartsWith(Args[4], "name=")) {
    std::cerr << "not understood\n";
    return 2;
  }
  const std::string& Verb = Args[2];
  const std::string Name = Args[4].substr(5);
  std::vector<TRule> Rules = Load();
  auto Rule = Rules.begin();
  while (Rule != Rules.end() && Rule->Name != Name) ++Rule;
  if (Verb == "show") return Rule != Rules.end() ? 0 : 1;
  if (Verb == "add") {
    Rules.push_back({Name, {Args.begin() + 5, Args.end()}});
  } else if (Verb == "delete") {
    if (Rule == Rules.end()) return 1;
    Rules.erase(Rule);
  } else if (Verb == "set" && Args.size() == 7 && Args[5] == "new" &&
             StartsWith(Args[6], "program=")) {
    if (Rule == Rules.end()) return 1;
    for (std::string& Field : Rule->Fields)
      if (StartsWith(Field, "program=")) Field = Args[6];
  } else {
    std::cerr << "not understood: " << Verb << '\n';
    return 2;
  }
  Save(Rules);
  return 0;
}
