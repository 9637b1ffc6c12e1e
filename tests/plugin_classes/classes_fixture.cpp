#include "classes_fixture.hpp"

#include "kernel/database.hpp"
#include "ui/transcript.hpp"

void declare_types(const char *declarations) {
  ASSERT_EQ(parse_decls(idati, declarations, 0), 0) << declarations;
  for (uint32 ord = 1; ord <= get_ordinal_qty(idati); ++ord) {
    const type_t *type = nullptr;
    if (get_numbered_type(idati, ord, &type) && type != nullptr && is_type_struct(type[0]))
      ASSERT_NE(import_type(idati, -1, get_numbered_type_name(idati, ord)), BADADDR);
  }
}

void source_function_at(ea_t ea, const source_function &f) {
  ASSERT_TRUE(create_insn_item(ea, 16)) << f.name;
  ASSERT_TRUE(add_func(ea, ea + 16)) << f.name;
  ASSERT_TRUE(set_name(ea, f.name)) << f.name;
  qstring name;
  qtype type, fields;
  ASSERT_TRUE(parse_decl(idati, f.prototype, &name, &type, &fields, 0)) << f.prototype;
  ASSERT_TRUE(apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE));
  db().pseudocode[ea] = f.pseudocode;
}

bool put_cursor(vdui_t *vu, const char *text, int n) {
  const strvec_t &lines = vu->cfunc->get_pseudocode();
  for (uint32 i = 0; i < lines.size(); ++i) {
    const qstring visible = tag_remove(lines[i].line.c_str());
    for (size_t at = visible.find(text); at != qstring::npos; at = visible.find(text, at + 1)) {
      if (--n > 0)
        continue;
      simpleline_place_t place(i);
      return jumpto(vu->ct, &place, int(at), 0) && vu->get_current_item(USE_KEYBOARD);
    }
  }
  return false;
}

qstring view_text(vdui_t *vu) {
  qstring text;
  for (const simpleline_t &line : vu->cfunc->get_pseudocode())
    text += tag_remove(line.line.c_str()) + "\n";
  return text;
}

output_capture::output_capture() {
  ui::set_transcript_sink([this](const char *text, size_t len) { captured.append(text, len); });
}

output_capture::~output_capture() { ui::reset_transcript_sink(); }
