// Storage of the user's variable settings: one blob per function in the netnode
// "$ decompiler user lvars", indexed by the function's entry address. Each line holds the
// source name and the hex-encoded name, type, fields and comment, so any byte survives.
#include "decompiler/user_lvars.hpp"

#include "netnode.hpp"

namespace {

constexpr const char *node_name = "$ decompiler user lvars";
// Node name and tag together locate the stored blobs; changing either leaves saved settings
// unfound.
constexpr char blob_tag = 'L';

// Two uppercase digits per byte, high half first: 0x4A becomes "4A". The result can hold no tab or
// newline, which separate the stored fields and lines.
qstring to_hex(const std::basic_string<uchar> &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  qstring out;
  for (uchar b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

qstring to_hex(const qstring &s) { return to_hex(std::basic_string<uchar>(s.begin(), s.end())); }

// Accepts only what to_hex writes, so lowercase digits fail. An empty string is valid and gives no
// bytes; after a failure out may hold part of the result.
bool from_hex(const qstring &hex, std::basic_string<uchar> *out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (size_t k = 0; k < 2; ++k) {
      char c = hex[i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      // For "4A", v goes from 4 to 4 * 16 + 10 = 74.
      v = v * 16 + d;
    }
    out->push_back(uchar(v));
  }
  return true;
}

// Empty parts are kept, so an empty comment still counts as a field, and the newline ending the
// text yields one last empty line.
std::vector<qstring> split(const qstring &s, char sep) {
  std::vector<qstring> parts;
  size_t start = 0;
  while (true) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == qstring::npos ? qstring::npos : p - start));
    if (p == qstring::npos) return parts;
    start = p + 1;
  }
}

}  // namespace

user_lvar_settings load_user_lvars(ea_t func_ea) {
  user_lvar_settings out;
  netnode node(node_name);
  if (node == BADNODE) return out;
  size_t size = node.blobsize(func_ea, blob_tag);
  if (size == 0) return out;
  qstring text(size, '\0');
  node.getblob(text.data(), &size, func_ea, blob_tag);
  // getblob updates size, so the text is cut to what was read.
  text.resize(size);
  // A malformed line (a database edited by hand) is skipped, the others still apply.
  for (const qstring &line : split(text, '\n')) {
    std::vector<qstring> f = split(line, '\t');
    // This also drops the empty line after the final newline.
    if (f.size() != 6 || f[0].empty()) continue;
    std::basic_string<uchar> name, type, fields, cmt;
    if (!from_hex(f[1], &name) || !from_hex(f[2], &type) || !from_hex(f[3], &fields) ||
        !from_hex(f[4], &cmt))
      continue;
    user_lvar_setting s;
    s.name.assign(name.begin(), name.end());
    if (!type.empty() && is_valid_type(type.c_str())) s.type = typestring(type, fields);
    s.cmt.assign(cmt.begin(), cmt.end());
    s.has_cmt = f[5] == "1";
    out[f[0]] = s;
  }
  return out;
}

// Replaces everything stored for the function, so settings must hold the full set.
void save_user_lvars(ea_t func_ea, const user_lvar_settings &settings) {
  netnode node(node_name, 0, true);
  qstring text;
  for (const auto &[src, s] : settings) {
    text += src + "\t" + to_hex(s.name) + "\t" + to_hex(s.type.type()) + "\t" +
            to_hex(s.type.fields()) + "\t" + to_hex(s.cmt) + "\t" + (s.has_cmt ? "1" : "0") + "\n";
  }
  // With no settings left the blob is deleted, and loading finds size 0.
  if (text.empty())
    node.delblob(func_ea, blob_tag);
  else
    node.setblob(text.data(), text.size(), func_ea, blob_tag);
}

void apply_user_lvars(const user_lvar_settings &settings, lvars_t *vars) {
  for (lvar_t &v : *vars) {
    // Looked up by srcname, because name is overwritten just below.
    auto it = settings.find(v.srcname);
    if (it == settings.end()) continue;
    const user_lvar_setting &s = it->second;
    if (!s.name.empty()) {
      v.name = s.name;
      v.flags |= LVAR_USERNAME;
    }
    if (!s.type.empty()) {
      v.tif = s.type;
      v.flags |= LVAR_USERTYPE;
    }
    // has_cmt lets an empty comment replace an existing one.
    if (s.has_cmt) v.cmt = s.cmt;
  }
}
