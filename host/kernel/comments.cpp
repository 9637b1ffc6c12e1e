// Regular and repeatable comments of addresses.
#include "kernel/database.hpp"

namespace {
std::map<ea_t, qstring> &comments(bool rptble) { return rptble ? db().rpt_cmts : db().cmts; }
}  // namespace

ssize_t get_cmt(ea_t ea, bool rptble, char *buf, size_t bufsize) {
  auto &map = comments(rptble);
  auto it = map.find(ea);
  if (it == map.end()) return -1;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, it->second.c_str(), bufsize);
  // The whole comment's length, even when buf held less of it; a null buf just asks for the
  // length.
  return ssize_t(it->second.size());
}

bool set_cmt(ea_t ea, const char *comm, bool rptble) {
  flags_t *f = flag_slot(ea);
  if (f == nullptr) return false;
  if (comm == nullptr || *comm == '\0')
    comments(rptble).erase(ea);
  else
    comments(rptble)[ea] = comm;
  // One flag bit serves both kinds, so erasing the regular comment keeps FF_COMM set while a
  // repeatable one remains at ea.
  bool any = db().cmts.count(ea) != 0 || db().rpt_cmts.count(ea) != 0;
  *f = any ? (*f | FF_COMM) : (*f & ~FF_COMM);
  return true;
}
