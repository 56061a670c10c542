// Test tooling for the interoperability suites: enciphers or deciphers a file
// through the editor's own pass chain.
//
//   tool_passchain encrypt|decrypt --passes DES,Blowfish,...,CHR,BIT
//                  [--password-file FILE] [--chr KEYFILE] [--bit KEYFILE] INPUT OUTPUT
//
// encrypt reads INPUT as the document text and saves OUTPUT as the editor
// would; decrypt opens INPUT as the editor would and writes the text to
// OUTPUT. The password is the password file's bytes exactly (a trailing line
// feed counts). Pass names are matched without regard to case or hyphens.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/core/velsafefile.h"
#include "support/jobhost.h"

namespace {

std::string Normal(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ReadFile(const std::string& Name, std::string& Data) {
  velsafefile::TFileReader file;
  std::string reason;
  if (file.Open(Name, reason)) {
    Data.resize(static_cast<std::size_t>(file.Size()));
    if (file.Read(Data.data(), Data.size(), reason) && file.Close(reason)) return true;
  }
  std::cerr << Name << ": " << reason << "\n";
  return false;
}

int Usage() {
  std::cerr << "usage: tool_passchain encrypt|decrypt --passes LIST [--password-file FILE]\n"
               "                      [--chr KEYFILE] [--bit KEYFILE] INPUT OUTPUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // As in the editor: a file-size limit fails the write instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0] != "encrypt" && args[0] != "decrypt")) return Usage();
  const bool encrypt = args[0] == "encrypt";
  testsupport::RecorderHost host;
  host.Record = false;
  std::vector<std::string> files;
  std::string passes, passwordFile, chr, bit;
  for (std::size_t i = 1; i < args.size(); ++i) {
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (args[i] == "--passes") {
      if (!value(passes)) return Usage();
    } else if (args[i] == "--password-file") {
      if (!value(passwordFile)) return Usage();
    } else if (args[i] == "--chr") {
      if (!value(chr)) return Usage();
    } else if (args[i] == "--bit") {
      if (!value(bit)) return Usage();
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2 || passes.empty()) return Usage();

  bool anyCipher = false;
  for (std::size_t start = 0; start <= passes.size();) {
    std::size_t end = passes.find(',', start);
    if (end == std::string::npos) end = passes.size();
    const std::string name = Normal(passes.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    int step = 0;
    for (int s = 1; s <= PassCount && !step; ++s)
      if (Normal(PassName(s)) == name) step = s;
    if (!step) {
      std::cerr << "unknown pass: " << name << "\n";
      return 2;
    }
    host.Checked[step] = true;
    anyCipher = anyCipher || step <= CipherPassCount;
  }
  if (anyCipher && (passwordFile.empty() || !ReadFile(passwordFile, host.Pwd))) {
    if (passwordFile.empty()) std::cerr << "a cipher pass needs --password-file\n";
    return 2;
  }
  struct KeyArg {
    velkeys::TKeyKind kind;
    std::string file;
    int step;
  };
  for (const auto& [kind, file, step] :
       {KeyArg{velkeys::TKeyKind::CHR, chr, psCHR}, KeyArg{velkeys::TKeyKind::BIT, bit, psBIT}}) {
    if (!host.Checked[step]) continue;
    std::string message;
    if (file.empty() || !velkeys::LoadKey(kind, file, message) || !velkeys::KeyLength(kind)) {
      std::cerr << (file.empty() ? std::string(PassName(step)) + " needs its key file" : message)
                << "\n";
      return 2;
    }
  }

  TVelCryptJob job(host);
  // What the dialog would have shown goes to the error output.
  const auto tell = [&host] {
    for (const std::string& m : host.Messages) std::cerr << m << "\n";
  };
  std::string text;
  if (encrypt) {
    if (!ReadFile(files[0], text)) return 1;
    const bool saved = job.SaveFile(files[1], std::move(text));
    tell();
    return saved ? 0 : 1;
  }
  const bool loaded = job.LoadFile(files[0], text);
  tell();
  if (!loaded) return 1;
  velsafefile::TSafeWriter out;
  std::string reason;
  if (out.Open(files[1], reason) && out.Start(reason) &&
      out.Write(text.data(), text.size(), reason) && out.Commit(reason))
    return 0;
  std::cerr << files[1] << ": " << reason << "\n";
  return 1;
}
