/*
 * Turns a user's actions on a viewer into changes of its keyboard, mouse and selection positions
 * and into calls of its handlers. A line named by number or text is found by walking the whole
 * view; set_position() then stores place, column and window row, and tell_position() informs the
 * handler afterwards, so it sees the new position. Handlers can close the viewer in the middle of
 * an action, which is why some functions ask is_live_viewer() again after a call.
 */
#include "ui/viewer_driver.hpp"

#include <algorithm>

#include "ui/view_walk.hpp"
#include "ui/viewer_render.hpp"

namespace ui {
namespace {

void tell_position(TCustomControl *cv, bool mouse) {
  viewer_handlers_t &h = cv->handlers;
  if (mouse) {
    if (h.mouse_moved != nullptr) h.mouse_moved(cv, 0, h.ud);
  } else if (h.curpos != nullptr) {
    h.curpos(cv, h.ud);
  }
}

void clear_selection(TCustomControl *cv) {
  cv->sel_begin.set(nullptr, 0, 0);
  cv->sel_end.set(nullptr, 0, 0);
}

// The session's line `number` of the view; false with *error when the view is shorter.
bool line_at(TCustomControl *cv, int number, rendered_line_t *line, qstring *error) {
  // Only a failed lookup pays for the second walk, which counts the lines for the message.
  if (view_line(cv, number, line)) return true;
  *error = qformat("no line %d (the view has %u lines)", number, unsigned(view_line_count(cv)));
  return false;
}

// The window row a position moves to: the row showing the line when the window shows it, else
// the row it was on, the window scrolling to keep it there.
int row_for(TCustomControl *cv, const view_position_t &pos, const place_t *line) {
  // render_viewer() draws around the keyboard position as it still is, so this has to run before
  // the new position is stored. A line drawn on row 4 gives 4; one outside the window gives -1,
  // and the old row is kept.
  int row = row_of(render_viewer(cv), line);
  return row >= 0 ? row : pos.y;
}

void set_position(TCustomControl *cv, bool mouse, const rendered_line_t &l, int col) {
  view_position_t &pos = mouse ? cv->mouse : cv->keyboard;
  pos.set(l.place.get(), col, row_for(cv, pos, l.place.get()));
  // A mouse move leaves the selection alone; a keyboard move drops it before the handler is told.
  if (!mouse) clear_selection(cv);
  tell_position(cv, mouse);
}

// How many lines a place shows (within the host's allowance); the lines are dropped.
int line_count(const TCustomControl *cv, const place_t *p) {
  // Slots start as nullptr so that the loop below can tell which ones generate() filled. It goes
  // through every slot, not just the first n, so lines are released whatever count came back.
  qvector<char *> lines(place_line_budget, nullptr);
  int default_lnnum = 0;
  color_t prefix = 1;
  bgcolor_t bg = DEFCOLOR;
  int n = p->generate(cv->ud, lines.data(), place_line_budget, &default_lnnum, &prefix, &bg);
  for (char *line : lines)
    if (line != nullptr) qfree(line);
  // The count comes from the place class, so it is forced into 0 to place_line_budget before
  // step_line() calculates with it.
  return std::clamp(n, 0, place_line_budget);
}

void move_keyboard(TCustomControl *cv, const place_t *p, int x, int y) {
  cv->keyboard.set(p, x, y);
  clear_selection(cv);
  tell_position(cv, false);
}

}  // namespace

bool move_to_line(TCustomControl *cv, bool mouse, int line, int col, qstring *error) {
  if (col < 0) {
    *error = "columns start at 0";
    return false;
  }
  rendered_line_t l;
  if (!line_at(cv, line, &l, error)) return false;
  set_position(cv, mouse, l, col);
  return true;
}

bool move_to_text(TCustomControl *cv, bool mouse, const char *text, int nth, qstring *error) {
  if (text == nullptr || *text == '\0' || nth < 1) {
    *error = "need a text and an occurrence from 1";
    return false;
  }
  // The search is over the whole view, as a person reads it in the printed view.
  int seen = 0, col = 0;
  rendered_line_t found;
  qvector<qstring> problems;
  walk_view(
      cv,
      [&](const rendered_line_t &l, int) {
        qstring visible = tag_remove(l.text.c_str());
        // Searching on from at + 1 counts overlapping matches: "aa" occurs twice in "aaa", at
        // columns 0 and 1. Columns refer to the text without its colour tags.
        for (size_t at = visible.find(text); at != qstring::npos; at = visible.find(text, at + 1))
          if (++seen == nth) {
            found.place = copy_place(l.place.get());
            col = int(at);
            return false;
          }
        return true;
      },
      &problems);
  // A non-null place doubles as the found flag. The move waits until the walk is over because it
  // renders the viewer and calls a handler.
  if (found.place != nullptr) {
    set_position(cv, mouse, found, col);
    return true;
  }
  *error = qformat("\"%s\" occurs %d times in the view, not %d", text, seen, nth);
  return false;
}

bool press_key(TCustomControl *cv, int key, int shift) {
  viewer_handlers_t h = cv->handlers;
  return h.keyboard != nullptr && h.keyboard(cv, key, shift, h.ud);
}

bool double_click(TCustomControl *cv, int shift) {
  // With no mouse place the keyboard position stays where it is, and the double-click handler is
  // still called.
  if (cv->mouse.place != nullptr) {
    cv->keyboard.set(cv->mouse.place.get(), cv->mouse.x, cv->mouse.y);
    clear_selection(cv);
    tell_position(cv, false);
  }
  viewer_handlers_t h = cv->handlers;
  // The cursor handler called above may have closed the viewer. A closed viewer keeps its memory
  // until collect_closed_windows(), so cv can still be read, but its double-click handler must no
  // longer run.
  return is_live_viewer(cv) && h.dblclick != nullptr && h.dblclick(cv, shift, h.ud);
}

qvector<popup_item_t> open_popup(TCustomControl *cv) {
  viewer_handlers_t h = cv->handlers;
  if (h.popup != nullptr) h.popup(cv, h.ud);
  return is_live_viewer(cv) ? cv->popup : qvector<popup_item_t>();
}

// Returning true says only that the item was found; the callback's answer goes to *result, which
// is false for an item without a callback. Among equal titles the first one is chosen.
bool choose_popup_item(TCustomControl *cv, const char *title, bool *result, qstring *error) {
  for (const popup_item_t &item : cv->popup) {
    if (item.title != title) continue;
    popup_item_t chosen = item;  // the handler may rebuild the popup
    *result = chosen.cb != nullptr && chosen.cb(chosen.ud);
    return true;
  }
  *error = qformat("the popup has no item \"%s\"", title);
  return false;
}

bool select_lines(TCustomControl *cv, int from, int to, qstring *error) {
  rendered_line_t first, last;
  if (!line_at(cv, from, &first, error) || !line_at(cv, to, &last, error)) return false;
  if (from > to) std::swap(first, last);
  int end_x = int(tag_strlen(last.text.c_str()));
  cv->keyboard.set(last.place.get(), end_x, row_for(cv, cv->keyboard, last.place.get()));
  tell_position(cv, false);
  // Stored after the cursor handler has returned, so a selection cleared or set in there does not
  // replace this one.
  cv->sel_begin.set(first.place.get(), 0, 0);
  cv->sel_end.set(last.place.get(), end_x, 0);
  return true;
}

void select_places(TCustomControl *cv, const place_t *from, int from_x, const place_t *to,
                   int to_x) {
  // Row 0 asks for the end place's line at the top of the window, unlike select_lines(), which
  // keeps a visible line on its row.
  cv->keyboard.set(to, to_x, 0);
  tell_position(cv, false);
  cv->sel_begin.set(from, from_x, 0);
  cv->sel_end.set(to, to_x, 0);
}

scroll_bar_t scroll_bar(TCustomControl *cv) {
  scroll_bar_t bar;
  if (!is_live_viewer(cv) || cv->minplace == nullptr) return bar;
  // Must precede the reads of minplace and maxplace, which would otherwise give the range of an
  // older structure list.
  sync_structs_range(cv);
  bar.first = cv->minplace->touval(cv->ud);
  bar.last = cv->maxplace->touval(cv->ud);
  const place_t *at = cv->keyboard.place != nullptr ? cv->keyboard.place.get() : cv->minplace.get();
  bar.at = at->touval(cv->ud);
  return bar;
}

bool scroll_to(TCustomControl *cv, uval_t value, qstring *error) {
  scroll_bar_t bar = scroll_bar(cv);
  // The first two tests repeat those of scroll_bar(): its result for an unusable viewer is all
  // zeros, and value 0 would pass the range check.
  if (!is_live_viewer(cv) || cv->minplace == nullptr || value < bar.first || value > bar.last) {
    *error = qformat("the scroll bar goes from %u to %u", unsigned(bar.first), unsigned(bar.last));
    return false;
  }
  const place_t *from =
      cv->keyboard.place != nullptr ? cv->keyboard.place.get() : cv->minplace.get();
  // Copied at once, so that adjust() below changes a place held here and not the one makeplace()
  // returned.
  place_ptr p = copy_place(from->makeplace(cv->ud, value, 0));
  if (p == nullptr) {
    *error = qformat("the viewer has no place at %u", unsigned(value));
    return false;
  }
  p->adjust(cv->ud);
  // The place dragged to is drawn on the window's top row.
  move_keyboard(cv, p.get(), 0, 0);
  return true;
}

bool step_line(TCustomControl *cv, bool down) {
  if (!is_live_viewer(cv) || cv->keyboard.place == nullptr) return false;
  place_ptr p = copy_place(cv->keyboard.place.get());
  int ln = p->lnnum;
  if (down && ln + 1 < line_count(cv, p.get())) {
    ++ln;
  } else if (down) {
    place_ptr before = copy_place(p.get());
    // The comparison refuses a next() that reports success without moving forward. p is a copy, so
    // a refused step leaves the cursor as it was.
    if (p->ending(cv->ud) || !p->next(cv->ud) || p->compare(before.get()) <= 0) return false;
    ln = 0;
  } else if (ln > 0) {
    --ln;
  } else {
    place_ptr after = copy_place(p.get());
    if (p->beginning(cv->ud) || !p->prev(cv->ud) || p->compare(after.get()) >= 0) return false;
    ln = std::max(0, line_count(cv, p.get()) - 1);
  }
  p->lnnum = short(ln);
  // The cursor moves a row in the window; at its top or bottom row the window scrolls.
  int row = std::clamp(cv->keyboard.y + (down ? 1 : -1), 0, window_rows - 1);
  move_keyboard(cv, p.get(), cv->keyboard.x, row);
  return true;
}

bool hint_at(TCustomControl *cv, int line, qstring *hint, int *important_lines, qstring *error) {
  // Moving the mouse first means that the mouse handler has run before a hint is asked for.
  if (line >= 0 && !move_to_line(cv, true, line, 0, error)) return false;
  if (cv->mouse.place == nullptr) {
    *error = "the mouse is not over the view";
    return false;
  }
  place_ptr at = copy_place(cv->mouse.place.get());
  int important = 0;
  qstring text;
  int r = notify_hooks(HT_UI, ui_get_custom_viewer_hint, cv, at.get(), &important, &text);
  // No hint is not an error: *error, *hint and *important_lines are left untouched, unlike the
  // failure above, which sets *error.
  if (r == 0 || text.empty()) return false;
  *hint = text;
  *important_lines = important;
  return true;
}

}  // namespace ui
