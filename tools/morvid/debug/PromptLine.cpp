/*
 * Turns a prompt line into a command's arguments in two passes. SplitWords breaks the line into
 * words, honouring double quotes and splitting a format suffix off the command name.
 * ParseCommandWords then walks the words after the name: it stores options found in the option
 * table, allowed by the command's option bits, and collects everything else as operands for the
 * command's bind function.
 */
#include "debug/PromptLine.h"

#include <cctype>

namespace morvid::cli {
namespace {

// Pairs an option bit with its two spellings and the value placeholder shown in error messages.
struct OptionName {
  CommandOption option;
  const char* shortName;
  const char* longName;
  const char* value;
};
constexpr OptionName kOptionNames[] = {
    {kOutputOption, "-o", "--output", "FILE"},
    {kInputOption, "-i", "--input", "FILE"},
    {kBreakOption, "-b", "--break", "ADDR[:HITS[:CMD]]"},
};

// The option `word` names (either form, or --long=VALUE with the value
// put in *inlineValue), or null.
const OptionName* FindOption(const std::string& word, std::string* inlineValue, bool* hasInlineValue) {
  *hasInlineValue = false;
  for (const OptionName& o : kOptionNames) {
    if (word == o.shortName || word == o.longName) return &o;
    const std::string prefix = std::string(o.longName) + "=";
    // Only the long form takes an attached value: "--output=log.bin" yields "log.bin", while
    // "-o=log.bin" matches nothing and is reported as an unknown option.
    if (word.compare(0, prefix.size(), prefix) == 0) {
      *inlineValue = word.substr(prefix.size());
      *hasInlineValue = true;
      return &o;
    }
  }
  return nullptr;
}

// A word that reads as an option: a dash and a letter ("-1" stays an operand
// and is refused by the operand's own check).
bool LooksLikeOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && (word[1] == '-' || std::isalpha(static_cast<unsigned char>(word[1])));
}

bool Store(const OptionName& o, const std::string& value, CommandArguments* a, std::string* error) {
  // Output and input may each be given once; breakpoints accumulate, one entry per -b.
  std::string* single = o.option == kOutputOption ? &a->output : o.option == kInputOption ? &a->input : nullptr;
  if (single == nullptr) {
    a->breaks.push_back(value);
    return true;
  }
  if (!single->empty()) {
    *error = std::string(o.shortName) + " is given twice";
    return false;
  }
  *single = value;
  return true;
}

}  // namespace

bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  std::string word;
  bool inWord = false, quoted = false;
  // A quote toggles quoting and is not kept. It still marks a word, so "" yields an empty word,
  // and spaces inside quotes stay in the word.
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) {
    *error = "a quote is not closed";
    return false;
  }
  if (inWord) words->push_back(word);
  // A command's format suffix (print/x) is a word of its own.
  if (!words->empty()) {
    // For example "print/x" becomes "print" and "/x"; a first word that starts with a slash is
    // left whole.
    const std::size_t slash = words->front().find('/');
    if (slash != std::string::npos && slash != 0) {
      words->insert(words->begin() + 1, words->front().substr(slash));
      words->front().resize(slash);
    }
  }
  return true;
}

bool ParseCommandWords(const DebugCommand& command, const std::vector<std::string>& words, CommandArguments* a,
                       std::string* error) {
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // For expression commands every word is an operand, so a leading minus such as "-x" is not
    // taken for an option.
    if ((command.options & kExpressionWords) != 0 || !LooksLikeOption(word)) {
      operands.push_back(word);
      continue;
    }
    std::string value;
    bool hasValue = false;
    const OptionName* option = FindOption(word, &value, &hasValue);
    if (option == nullptr || (command.options & option->option) == 0) {
      *error = "unknown option '" + word + "': " + TakesText(command);
      return false;
    }
    if (!hasValue) {
      // Without an attached value, the next word is taken as the value whatever it looks like.
      if (i + 1 == words.size()) {
        *error = std::string(option->shortName) + " needs " + option->value + ": " + TakesText(command);
        return false;
      }
      value = words[++i];
    }
    if (!Store(*option, value, a, error)) return false;
  }
  // Options do not count toward the operand range checked here.
  if (operands.size() < command.minOperands || operands.size() > command.maxOperands) {
    *error = TakesText(command) + " (got " + std::to_string(operands.size()) + " argument" +
             (operands.size() == 1 ? "" : "s") + ")";
    return false;
  }
  command.bind(operands, a);
  return true;
}

}  // namespace morvid::cli
