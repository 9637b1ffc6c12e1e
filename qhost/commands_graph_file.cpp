// graph-file: the boxes and arrows of a graph written to a file, read back from the file
// itself, so a session shows what a GDL file or a picture drawn by graphviz holds.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "session.hpp"
#include "ui/transcript.hpp"

namespace qhost {
namespace {

struct graph_file_t {
  std::vector<std::pair<std::string, std::string>> boxes;   // node id, label
  std::vector<std::pair<std::string, std::string>> arrows;  // node ids
};

std::string read_file(const qstring &path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) throw script_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between `open` and `close` from `at` on; `at` moves past it. False when absent.
bool take_between(const std::string &s, size_t *at, const char *open, const char *close,
                  std::string *out) {
  size_t b = s.find(open, *at);
  if (b == std::string::npos) return false;
  b += strlen(open);
  size_t e = s.find(close, b);
  if (e == std::string::npos) return false;
  *out = s.substr(b, e - b);
  *at = e + strlen(close);
  return true;
}

// A GDL string's value: backslash escapes undone.
std::string gdl_unquoted(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      out += s[i] == 'n' ? '\n' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of `key: "..."` in a GDL line, escapes kept until unquoted.
bool gdl_value(const std::string &line, const char *key, std::string *value) {
  size_t at = line.find(std::string(key) + ": \"");
  if (at == std::string::npos) return false;
  at += strlen(key) + 3;
  std::string raw;
  for (; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) raw += line[at++];
    raw += line[at];
  }
  *value = gdl_unquoted(raw);
  return true;
}

graph_file_t read_gdl(const std::string &text) {
  graph_file_t g;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string a, b;
    if (line.rfind("node:", 0) == 0 && gdl_value(line, "title", &a) && gdl_value(line, "label", &b))
      g.boxes.emplace_back(a, b);
    else if (line.rfind("edge:", 0) == 0 && gdl_value(line, "sourcename", &a) &&
             gdl_value(line, "targetname", &b))
      g.arrows.emplace_back(a, b);
  }
  return g;
}

std::string xml_text(const std::string &s) {
  static const std::pair<const char *, char> entities[] = {
      {"&#45;", '-'},  {"&gt;", '>'},   {"&lt;", '<'},   {"&amp;", '&'},
      {"&quot;", '"'}, {"&#39;", '\''}, {"&#160;", ' '}, {"&nbsp;", ' '}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto &[name, c] : entities)
      if (s.compare(i, strlen(name), name) == 0) {
        out += c;
        i += strlen(name);
        replaced = true;
        break;
      }
    if (!replaced) out += s[i++];
  }
  return out;
}

// graphviz's SVG: a group per node (its title the node id, its text elements the label's
// lines) and per edge (its title "from->to").
graph_file_t read_svg(const std::string &text) {
  graph_file_t g;
  for (size_t at = text.find("<g id="); at != std::string::npos; at = text.find("<g id=", at)) {
    size_t end = text.find("</g>", at);
    if (end == std::string::npos) break;
    std::string group = text.substr(at, end - at);
    std::string opening = group.substr(0, group.find('>'));
    at += opening.size();
    size_t pos = 0;
    std::string title;
    if (!take_between(group, &pos, "<title>", "</title>", &title)) continue;
    title = xml_text(title);
    if (opening.find("class=\"node\"") != std::string::npos) {
      std::string label, line;
      while (take_between(group, &pos, ">", "</text>", &line)) {
        size_t tag = line.rfind('>');
        label += (label.empty() ? "" : "\n") + xml_text(line.substr(tag + 1));
      }
      g.boxes.emplace_back(title, label);
    } else if (opening.find("class=\"edge\"") != std::string::npos) {
      size_t arrow = title.find("->");
      if (arrow != std::string::npos)
        g.arrows.emplace_back(title.substr(0, arrow), title.substr(arrow + 2));
    }
  }
  return g;
}

}  // namespace

void session::cmd_graph_file(const script_line_t &l) {
  const qstring &path = l.args[0].text;
  size_t dot = path.rfind('.');
  qstring ext = dot == qstring::npos ? qstring() : path.substr(dot + 1);
  if (ext != "gdl" && ext != "svg") throw script_error("graph-file reads a .gdl or .svg file");
  std::string text = read_file(path);
  graph_file_t g = ext == "gdl" ? read_gdl(text) : read_svg(text);
  std::map<std::string, std::string> label_of(g.boxes.begin(), g.boxes.end());
  auto label = [&](const std::string &id) {
    auto it = label_of.find(id);
    return ui::quoted(it != label_of.end() ? it->second.c_str() : id.c_str());
  };
  // Sorted, since writers order arrows as they like: two files of one graph list the same.
  std::vector<qstring> boxes, arrows;
  for (const auto &box : g.boxes) boxes.push_back(label(box.first));
  for (const auto &[from, to] : g.arrows) arrows.push_back(label(from) + " -> " + label(to));
  std::sort(boxes.begin(), boxes.end());
  std::sort(arrows.begin(), arrows.end());
  ui::write_entry('=', qformat("graph file %s: %u boxes, %u arrows", path.c_str(),
                               unsigned(boxes.size()), unsigned(arrows.size())));
  for (const qstring &b : boxes) ui::write_entry('=', "  box " + b);
  for (const qstring &a : arrows) ui::write_entry('=', "  arrow " + a);
}

}  // namespace qhost
