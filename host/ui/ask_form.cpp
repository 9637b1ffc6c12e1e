// AskUsingForm_c: forms made of check-box groups, radio groups and number fields.
#include <cstring>

#include "kernwin.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

namespace {

// The kind decides the argument type read in AskUsingForm_cv and the range in value_fits: checks
// hold a bit mask, radios a zero-based index, number a signed value.
enum class control_kind { checks, radios, number };

// One group takes one argument and one answer value however many labels it has; a number field is
// a group of its own with a single label.
struct form_group {
  control_kind kind;
  qvector<qstring> labels;
};

struct form_layout {
  qstring caption;
  qvector<form_group> groups;
};

// Drops the '~' marks, turns tabs into spaces and trims both ends, so "~F~irst\t" becomes "First".
qstring clean_label(const char *begin, const char *end) {
  qstring label;
  for (const char *p = begin; p < end; ++p)
    if (*p != '~') label += (*p == '\t' ? ' ' : *p);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  while (!label.empty() && label.front() == ' ') label.erase(label.begin());
  return label;
}

// The control kind letter of "<label:K>" or "<label:K:...>": the first ":K" followed by ':'
// or '>'.
const char *find_kind(const char *start, const char *close) {
  // A colon inside the label is passed over unless a kind letter and a ':' or '>' follow it: in
  // "Size: max:D:10>" the first colon is followed by a space, so the match is ":D:". The bound
  // keeps p[2] no further than the closing '>'.
  for (const char *p = start; p + 1 < close; ++p)
    if (*p == ':' && strchr("CRD", p[1]) != nullptr && (p[2] == ':' || p[2] == '>')) return p;
  return nullptr;
}

// Splits the text at '<' and '>': what precedes the first '<' is the caption, and each control
// then joins or opens a group. For "Pick\n<A:C>\n<B:C>>" the caption is "Pick"; A opens a
// check-box group, B joins it and ">>" closes it, giving one group with two labels. On false,
// *error is set and the layout may be partly filled.
bool parse_form(const char *text, form_layout *layout, qstring *error) {
  const char *p = text;
  const char *first = strchr(p, '<');
  qstring head = first != nullptr ? qstring(p, first - p) : qstring(p);
  while (!head.empty() && (head.back() == '\n' || head.back() == ' ')) head.pop_back();
  layout->caption = head;
  bool group_open = false;
  for (p = first; p != nullptr && *p != '\0'; p = strchr(p, '<')) {
    const char *close = strchr(p, '>');
    if (close == nullptr) {
      *error = "a control is not closed by '>'";
      return false;
    }
    const char *colon = find_kind(p + 1, close);
    if (colon == nullptr) {
      *error = "a control has no kind (C, R or D)";
      return false;
    }
    control_kind kind = colon[1] == 'C'   ? control_kind::checks
                        : colon[1] == 'R' ? control_kind::radios
                                          : control_kind::number;
    if (kind == control_kind::number) {
      if (group_open) {
        *error = "a number field inside a group";
        return false;
      }
      layout->groups.push_back({kind, {clean_label(p + 1, colon)}});
    } else {
      // A change of kind starts a new group even when the previous one has not been closed.
      if (!group_open || layout->groups.back().kind != kind) layout->groups.push_back({kind, {}});
      layout->groups.back().labels.push_back(clean_label(p + 1, colon));
      // A second '>' right after the control ends the group; it is skipped so that the search for
      // the next '<' starts behind it.
      group_open = close[1] != '>';
      if (!group_open) ++close;
    }
    p = close + 1;
  }
  if (group_open) {
    *error = "a group is not closed by '>>'";
    return false;
  }
  return true;
}

qstring describe_group(const form_group &g, int64_t value) {
  const char *kind = g.kind == control_kind::checks   ? "check boxes"
                     : g.kind == control_kind::radios ? "radio buttons"
                                                      : "number";
  qstring s = qstring("[") + kind + ": ";
  for (size_t i = 0; i < g.labels.size(); ++i) s += (i ? " | " : "") + g.labels[i];
  return s + "] = " + std::to_string(value);
}

// Two check boxes accept 0 to 3, one bit per label, while two radio buttons accept 0 or 1.
bool value_fits(const form_group &g, int64_t v) {
  switch (g.kind) {
    case control_kind::checks:
      return v >= 0 && v < (int64_t(1) << g.labels.size());
    case control_kind::radios:
      return v >= 0 && v < int64_t(g.labels.size());
    case control_kind::number:
      return v >= INT32_MIN && v <= INT32_MAX;
  }
  return false;
}

}  // namespace

// Reads the pointers, logs the form with its presets, takes an answer and stores it. Returns 1
// only when an answer was accepted; on each path that returns 0 the caller's variables stay
// unchanged.
int AskUsingForm_cv(const char *form, va_list va) {
  form_layout layout;
  qstring error;
  if (!parse_form(form != nullptr ? form : "", &layout, &error)) {
    ui::write_entry('!', "warning: bad form description: " + error);
    return 0;
  }
  // The arguments: one pointer per group or field.
  qvector<void *> targets;
  qvector<int64_t> presets;
  // The pointers must be read in layout order and with the type that belongs to each kind, since
  // va_arg cannot detect a mismatch. A null pointer shows as 0 and is skipped when the results are
  // stored.
  for (const form_group &g : layout.groups) {
    if (g.kind == control_kind::number) {
      sval_t *v = va_arg(va, sval_t *);
      targets.push_back(v);
      presets.push_back(v != nullptr ? *v : 0);
    } else {
      ushort *v = va_arg(va, ushort *);
      targets.push_back(v);
      presets.push_back(v != nullptr ? *v : 0);
    }
  }
  qstring shown = "form " + ui::quoted(layout.caption);
  for (size_t i = 0; i < layout.groups.size(); ++i)
    shown += " " + describe_group(layout.groups[i], presets[i]);
  std::optional<ui::answer_t> a = ui::take_answer(ui::dialog_kind::form, layout.caption.c_str());
  if (!a || a->kind == ui::answer_kind::cancel) {
    ui::write_entry('?', shown + " -> " +
                             (a                      ? "cancel"
                              : ui::is_interactive() ? "cancelled"
                                                     : "cancelled (no answer queued)"));
    return 0;
  }
  // A plain yes accepts the presets; they go through the same range check as values given in the
  // answer.
  qvector<int64_t> values = a->kind == ui::answer_kind::yes ? presets : a->values;
  // The count is compared first, so the loop never indexes a group that does not exist. All values
  // are checked before any is stored, which rules out a half-written form.
  bool ok = values.size() == layout.groups.size();
  for (size_t i = 0; ok && i < values.size(); ++i) ok = value_fits(layout.groups[i], values[i]);
  if (!ok) {
    ui::set_pending_session_error("the answer '" + ui::describe_answer(*a) +
                                  "' does not fit the form " + ui::quoted(layout.caption));
    ui::write_entry('?', shown + " -> cancelled (answer does not fit)");
    return 0;
  }
  qstring got = "form";
  for (size_t i = 0; i < values.size(); ++i) {
    got += " " + std::to_string(values[i]);
    if (targets[i] == nullptr) continue;
    if (layout.groups[i].kind == control_kind::number)
      *static_cast<sval_t *>(targets[i]) = sval_t(values[i]);
    else
      *static_cast<ushort *>(targets[i]) = ushort(values[i]);
  }
  ui::write_entry('?', shown + " -> " + got);
  return 1;
}

int AskUsingForm_c(const char *form, ...) {
  va_list va;
  va_start(va, form);
  int r = AskUsingForm_cv(form, va);
  va_end(va);
  return r;
}
