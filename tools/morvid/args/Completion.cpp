/*
 * Writes bash or zsh completion scripts by walking the CLI11 command tree. Collect records one
 * Level for each visible command path, holding its subcommand names and its options; Bash or Zsh
 * then turns the levels into a shell function with one case per path. A completion function
 * replays the words typed so far through those cases to find the current level. The program's own
 * options are carried down to every level.
 */
#include "args/Completion.h"

#include <vector>

namespace morvid::cli {
namespace {

// name is what is typed; description is what zsh shows beside it.
struct Word {
  std::string name;
  std::string description;
};

// One place of the command tree: "" for the program, "options set" for a
// nested subcommand; the subcommands below it and the options it takes.
struct Level {
  std::string path;
  std::vector<Word> commands;
  std::vector<Word> options;
};

void AddOption(const std::string& name, const std::string& description, std::vector<Word>* options) {
  for (const Word& w : *options) {
    // Because of this check, an option already present under the same name keeps its first
    // description and is listed once.
    if (w.name == name) return;  // -h,--help: the program's and each subcommand's
  }
  options->push_back({name, description});
}

void AddOptions(const CLI::App& app, std::vector<Word>* options) {
  for (const CLI::Option* option : app.get_options()) {
    // Positional arguments are skipped; only names typed with - or -- are completed.
    if (!option->nonpositional()) continue;
    for (const std::string& name : option->get_lnames()) AddOption("--" + name, option->get_description(), options);
    for (const std::string& name : option->get_snames()) AddOption("-" + name, option->get_description(), options);
  }
}

// Hidden subcommands (no group) are left out, as the help leaves them out.
std::vector<const CLI::App*> Visible(const CLI::App& app) {
  std::vector<const CLI::App*> shown;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
    shown.push_back(sub);
  }
  return shown;
}

void Collect(const CLI::App& app, const std::string& path, const std::vector<Word>& inherited,
             std::vector<Level>* levels) {
  // The level starts with the inherited options, and its own are added after them; AddOption drops
  // any name already present.
  Level level{path, {}, inherited};
  AddOptions(app, &level.options);
  for (const CLI::App* sub : Visible(app)) level.commands.push_back({sub->get_name(), sub->get_description()});
  levels->push_back(level);
  // A subcommand takes the program's options too (they fall through).
  const std::vector<Word>& below = path.empty() ? level.options : inherited;
  for (const CLI::App* sub : Visible(app)) {
    // Nested paths are the command names joined by spaces, e.g. "options set".
    Collect(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), below, levels);
  }
}

std::string Names(const std::vector<Word>& words) {
  std::string text;
  for (const Word& w : words) text += (text.empty() ? "" : " ") + w.name;
  return text;
}

// A word for zsh's _describe: "name:description" in single quotes, with the
// colons of the name and the quotes of the description escaped.
std::string Described(const Word& w) {
  std::string item;
  // A name "a:b" with description "it's" becomes 'a\:b:it'\''s', which keeps _describe from
  // splitting at the name's colon and keeps the shell quote closed.
  for (char c : w.name) item += c == ':' ? std::string("\\:") : std::string(1, c);
  item += ":";
  for (char c : w.description) item += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "'" + item + "'";
}

std::string Bash(const std::vector<Level>& levels, const std::string& program) {
  const std::string fn = "_" + program;
  std::string s = "# bash completion for " + program + ", written by `" + program + " completion bash`\n";
  s += fn + "_level() {\n  case \"$1\" in\n";
  for (const Level& l : levels) {
    // Each path is a single-quoted case pattern, and the root is ''. Names appear as
    // space-separated lists for compgen.
    s.append("    '").append(l.path).append("') commands='").append(Names(l.commands));
    s.append("'; options='").append(Names(l.options)).append("' ;;\n");
  }
  s += "  esac\n}\n";
  // Each earlier word that names a command at the current level extends the path and reloads the
  // level; arguments and option values are passed over. A word starting with - completes options,
  // any other completes commands, and -o default falls back to file names when nothing matches.
  s += fn + "() {\n"
       "  local cur=${COMP_WORDS[COMP_CWORD]} at='' commands options word i\n"
       "  " + fn + "_level ''\n"
       "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
       "    word=${COMP_WORDS[i]}\n"
       "    if [[ \" $commands \" == *\" $word \"* ]]; then\n"
       "      at=${at:+$at }$word\n"
       "      " + fn + "_level \"$at\"\n"
       "    fi\n"
       "  done\n"
       "  if [[ $cur == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
       "  else\n"
       "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
       "  fi\n"
       "}\n"
       "complete -o default -F " + fn + " " + program + "\n";
  return s;
}

std::string Zsh(const std::vector<Level>& levels, const std::string& program) {
  const std::string fn = "_" + program;
  std::string s = "#compdef " + program + "\n# zsh completion for " + program + ", written by `" + program +
                  " completion zsh`\n";
  s += fn + "_level() {\n  case \"$1\" in\n";
  for (const Level& l : levels) {
    s.append("    '").append(l.path).append("')\n      commands=(");
    for (const Word& w : l.commands) s.append(" ").append(Described(w));
    s.append(" )\n      options=(");
    for (const Word& w : l.options) s.append(" ").append(Described(w));
    s.append(" ) ;;\n");
  }
  s += "  esac\n}\n";
  // Each entry is cut at its first colon so that a typed word can be matched exactly against the
  // command names; a level with no subcommands completes file names.
  s += fn + "() {\n"
       "  local at='' word\n"
       "  local -a commands options names\n"
       "  " + fn + "_level ''\n"
       "  for word in \"${(@)words[2,CURRENT-1]}\"; do\n"
       "    names=(\"${(@)commands%%:*}\")\n"
       "    if (( ${names[(Ie)$word]} )); then\n"
       "      at=${at:+$at }$word\n"
       "      " + fn + "_level \"$at\"\n"
       "    fi\n"
       "  done\n"
       "  if [[ $PREFIX == -* ]]; then\n"
       "    _describe -t options option options\n"
       "  elif (( ${#commands} )); then\n"
       "    _describe -t commands command commands || _files\n"
       "  else\n"
       "    _files\n"
       "  fi\n"
       "}\n"
       + fn + " \"$@\"\n";
  return s;
}

}  // namespace

std::string CompletionScript(const CLI::App& app, const std::string& shell, const std::string& program) {
  std::vector<Level> levels;
  Collect(app, "", {}, &levels);
  // Any shell other than "zsh" gets the bash script.
  return shell == "zsh" ? Zsh(levels, program) : Bash(levels, program);
}

}  // namespace morvid::cli
