#include "app/describe/Reference.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <sstream>
#include <vector>

#include "app/PlayerBindings.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/lua/Lua.h"
#include "shell/lua/Injection.h"
#include "shell/lua/LuaHostBindings.h"
#include "start/StartTypes.h"

namespace describe {
namespace {

namespace ld = engine::lua::detail;

// "a|b" would end a table cell.
std::string Cell(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += "\\|";
    else if (c == '\n') out += ' ';
    else out += c;
  }
  return out;
}

std::string Code(const std::string& text) { return "`" + Cell(text) + "`"; }

const ld::ClassDesc* BaseOf(const ld::BaseLink& link) {
  return link.desc ? link.desc : ld::Registry::Get().FindClass(*link.type);
}

// Fields are mostly floats: shown as the float they hold ("0.3", not "0.30000001192092896").
void Tidy(nlohmann::ordered_json& v) {
  if (v.is_number_float()) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, static_cast<float>(v.get<double>())).ptr;
    std::string shortest(text, end);
    if (shortest.find_first_of(".en") == std::string::npos) shortest += ".0";  // still a number with a fraction
    v = nlohmann::ordered_json::parse(shortest, nullptr, false);
  } else if (v.is_structured()) {
    for (auto& item : v) Tidy(item);
  }
}

// A component's fields with their default values, written from a fresh instance.
nlohmann::ordered_json Defaults(const engine::TypeInfo& info) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  std::unique_ptr<engine::Object> made;
  try {
    made.reset(info.create());
  } catch (...) {
  }
  for (const engine::FieldInfo& f : info.fields) {
    engine::Json value;
    if (made) {
      try {
        engine::WriteContext ctx;
        f.write(made.get(), value, ctx);
      } catch (...) {
        value = nullptr;
      }
    }
    fields[f.name] = nlohmann::ordered_json::parse(value.dump());
    Tidy(fields[f.name]);
  }
  return fields;
}

// How a field's value is written in a document, judged from its default.
std::string Shape(const nlohmann::ordered_json& v) {
  if (v.is_boolean()) return "boolean";
  if (v.is_number_integer()) return "whole number";
  if (v.is_number()) return "number";
  if (v.is_string()) return "text";
  if (v.is_array()) {
    bool numbers = !v.empty() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_number(); });
    return numbers ? "list of " + std::to_string(v.size()) + " numbers" : "list";
  }
  if (v.is_object()) return "record";
  return "reference or asset ({\"$ref\": path} or {\"$asset\": path}) or null";
}

void WriteClass(std::ostringstream& md, const ld::ClassDesc& c) {
  md << "### " << Code(c.luaName) << "\n\n";
  std::vector<std::string> bases;
  for (const auto& b : c.bases)
    if (const ld::ClassDesc* d = BaseOf(b)) bases.push_back(Code(d->luaName));
  if (!bases.empty()) {
    md << "Base" << (bases.size() > 1 ? "s" : "") << ": ";
    for (std::size_t i = 0; i < bases.size(); ++i) md << (i ? ", " : "") << bases[i];
    md << ".\n\n";
  }
  struct Row {
    std::string member, kind, type;
  };
  std::vector<Row> rows;
  for (const auto& m : c.methods)
    for (const auto& o : m.overloads)
      rows.push_back({o->Signature(m.name), m.isStatic ? "static method" : "method", "→ " + o->Results()});
  for (const auto& m : c.members) {
    std::string type = m->TypeName();
    if (m->kind != engine::lua::MemberKind::Event && m->kind != engine::lua::MemberKind::StaticEvent)
      type += m->Writable() ? "" : " (read-only)";
    rows.push_back({m->name, engine::lua::MemberKindName(m->kind), type});
  }
  for (const auto& f : c.fields) rows.push_back({f->name, "record field", f->TypeName()});
  if (rows.empty()) {
    md << "No members of its own.\n\n";
    return;
  }
  md << "| member | kind | type |\n|---|---|---|\n";
  for (const Row& r : rows) md << "| " << Code(r.member) << " | " << r.kind << " | " << Cell(r.type) << " |\n";
  md << "\n";
}

}  // namespace

void RegisterDescribedTypes() {
  RegisterStartTypes();
  AddLuaBindingRegistrar(&player::RegisterPlayerBindings);
  RegisterAllLuaBindings();
  ld::Registry::Get().Finalize();
}

std::string ScriptReference() {
  const ld::Registry& registry = ld::Registry::Get();
  std::vector<const ld::ClassDesc*> classes, records;
  for (const auto& c : registry.classes()) (c->isRecord ? records : classes).push_back(c.get());
  auto byName = [](const ld::ClassDesc* a, const ld::ClassDesc* b) { return a->luaName < b->luaName; };
  std::sort(classes.begin(), classes.end(), byName);
  std::sort(records.begin(), records.end(), byName);
  std::vector<const ld::EnumDesc*> enums;
  for (const auto& e : registry.enums()) enums.push_back(e.get());
  std::sort(enums.begin(), enums.end(), [](auto* a, auto* b) { return a->luaName < b->luaName; });
  std::vector<const engine::TypeInfo*> components;
  for (const engine::TypeInfo* t : engine::ComponentFactory::All())
    if (t->isComponent) components.push_back(t);

  std::ostringstream md;
  md << "# Script reference\n\n"
     << "Generated from the host's registries by `tamsel-describe`; do not edit it by hand. After a change to "
        "a binding or a component, regenerate it with `cmake --build build --target script_reference`.\n\n"
     << "Scripts reach every class below through the root table `host` (`host.engine.GameObject`). A method is "
        "called with a colon (`obj:SetActive(true)`), a static method with a dot (`host.engine.Object.Destroy(obj)`); "
        "`self` stands for the object. An event is used as `obj.OnDone:Add(fn)`, which returns an id for "
        "`obj.OnDone:Remove(id)`. Records are plain tables converted field by field; enums are tables of "
        "integers. `host.Player` exists only in the desktop player's runs.\n\n"
     << "- [Classes](#classes) (" << classes.size() << ")\n"
     << "- [Records](#records) (" << records.size() << ")\n"
     << "- [Enums](#enums) (" << enums.size() << ")\n"
     << "- [Components a scene may place](#components-a-scene-may-place) (" << components.size() << ")\n"
     << "- [Injections](#injections)\n\n";

  md << "## Classes\n\n";
  for (const ld::ClassDesc* c : classes) WriteClass(md, *c);
  md << "## Records\n\n";
  for (const ld::ClassDesc* c : records) WriteClass(md, *c);
  md << "## Enums\n\n";
  for (const ld::EnumDesc* e : enums) {
    md << "### " << Code(e->luaName) << "\n\n";
    for (std::size_t i = 0; i < e->values.size(); ++i)
      md << (i ? ", " : "") << Code(e->values[i].first) << " = " << e->values[i].second;
    md << "\n\n";
  }

  md << "## Components a scene may place\n\n"
     << "A scene (`.scene`) or template (`.prefab`) lists an object's components as "
        "`{\"type\": \"Camera\", \"enabled\": true, <field>: <value>, ...}`. A field left out keeps the default "
        "shown; a field the type does not have is reported (a warning at run time, an error in `packtool`).\n\n";
  for (const engine::TypeInfo* t : components) {
    md << "### " << Code(t->name) << "\n\n";
    auto fields = Defaults(*t);
    if (fields.empty()) {
      md << "No serialised fields.\n\n";
      continue;
    }
    md << "| field | value | default |\n|---|---|---|\n";
    for (const auto& [name, value] : fields.items())
      md << "| " << Code(name) << " | " << Cell(Shape(value)) << " | " << Code(value.dump()) << " |\n";
    md << "\n";
  }

  md << "## Injections\n\n"
     << "A `LuaBehaviour` or `LuaBehaviourMain` component's `injections` list hands named values to its script "
        "(`self.<name>.<value field>`). Each entry is a record with these fields:\n\n"
     << "| field | value | default |\n|---|---|---|\n";
  {
    Injection sample;
    engine::Json j = engine::WriteRecord(sample);
    for (const auto& [name, value] : j.items()) {
      auto v = nlohmann::ordered_json::parse(value.dump());
      Tidy(v);
      md << "| " << Code(name) << " | " << Cell(Shape(v)) << " | " << Code(v.dump()) << " |\n";
    }
  }
  md << "\n`valueType` names the kind of value the entry carries, one of `host.ValueType`:\n\n";
  if (const ld::EnumDesc* kinds = registry.FindEnum(typeid(ValueType))) {
    md << "| kind | valueType |\n|---|---|\n";
    for (const auto& [name, value] : kinds->values) md << "| " << Code(name) << " | " << value << " |\n";
  }
  return md.str();
}

nlohmann::json HostTypes() {
  nlohmann::ordered_json components = nlohmann::ordered_json::object();
  for (const engine::TypeInfo* t : engine::ComponentFactory::All())
    if (t->isComponent) components[t->name] = {{"fields", Defaults(*t)}};
  nlohmann::ordered_json out = {{"components", components}};
  return nlohmann::json::parse(out.dump());
}

}  // namespace describe
