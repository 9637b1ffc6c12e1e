// The add-on registry. Records are copied with their strings: a plug-in's record stays
// listed after the plug-in is unloaded.
#include <algorithm>
#include <memory>

#include "kernwin.hpp"
#include "ui/addons.hpp"
#include "ui/transcript.hpp"

namespace {

struct addon_record {
  qstring id, name, producer, version, url, freeform;
  qvector<uchar> custom;
  bool has_freeform = false;
};

// Built on first use, so a registration made during static initialisation still finds a
// constructed list.
qvector<addon_record> &registry() {
  static qvector<addon_record> r;
  return r;
}

qstring text_of(const char *s) { return s != nullptr ? qstring(s) : qstring(); }

}  // namespace

// A failed check leaves the registry as it was. The size in cb is tested before any other field is
// read.
bool register_addon(const addon_info_t *info) {
  if (info == nullptr) return false;
  if (info->cb != int(sizeof(addon_info_t)) && info->cb != ADDON_INFO_SIZE32) {
    warning("register_addon: a record of %d bytes is not an add-on record", info->cb);
    return false;
  }
  if (info->id == nullptr || *info->id == '\0') {
    warning("register_addon: the record has no id");
    return false;
  }
  addon_record r;
  r.id = info->id;
  r.name = text_of(info->name);
  r.producer = text_of(info->producer);
  r.version = text_of(info->version);
  r.url = text_of(info->url);
  // Kept apart from the text so that addons_get_info can give back null for a missing freeform and
  // "" for an empty one.
  r.has_freeform = info->freeform != nullptr;
  r.freeform = text_of(info->freeform);
  if (info->custom_data != nullptr && info->custom_size != 0) {
    const uchar *p = static_cast<const uchar *>(info->custom_data);
    r.custom.assign(p, p + info->custom_size);
  }
  qvector<addon_record> &reg = registry();
  // An id already listed is overwritten in place: registering A, B and A again leaves two records,
  // still in the order A, B.
  auto it =
      std::find_if(reg.begin(), reg.end(), [&](const addon_record &a) { return a.id == r.id; });
  if (it != reg.end())
    *it = r;
  else
    reg.push_back(r);
  return true;
}

int addons_get_count() { return int(registry().size()); }

// The strings and custom data handed out belong to the registry. A later register_addon that
// replaces the record or grows the vector can leave them dangling, so callers copy what they want
// to keep. When the id is not found, *info is untouched.
bool addons_get_info(const char *id, addon_info_t *info) {
  if (id == nullptr || info == nullptr) return false;
  for (const addon_record &r : registry()) {
    if (r.id != id) continue;
    *info = addon_info_t();
    info->id = r.id.c_str();
    info->name = r.name.c_str();
    info->producer = r.producer.c_str();
    info->version = r.version.c_str();
    info->url = r.url.c_str();
    info->freeform = r.has_freeform ? r.freeform.c_str() : nullptr;
    info->custom_data = r.custom.empty() ? nullptr : r.custom.data();
    info->custom_size = r.custom.size();
    return true;
  }
  return false;
}

namespace ui {

// Returns copies, which stay valid whatever is registered later.
qvector<qstring> addon_ids() {
  qvector<qstring> ids;
  for (const addon_record &r : registry()) ids.push_back(r.id);
  return ids;
}

}  // namespace ui
