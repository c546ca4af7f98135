// Packs the GL 3.3 back end's GLSL sources into its shader store: the base
// block (a size table and the codes of the vertex shader and of every used
// index of the 2D fragment family, back to back) and the archive of the
// named sources, each LZ-compressed and written in the 128-character text
// encoding as a writable array the back end decodes in place. The 2D
// family is the GPU back ends' neutral body behind gl3's dialect prelude;
// the body alone goes to a second include for the back ends that build
// their sources at run time. The GL 2.1 back end's own sources go as they
// are, one constant array each (gl2_shader_store.h), to a third include.
//
//   gen_shader_store <gl3 shader folder> <shared shader folder> <gl2 shader folder>
//                    <store.inc> <family.inc> <gl2 sources.inc>
//
// With --filters it packs the filter and blend shaders of both GPU back ends
// instead (gpu_filter_shaders.h): one archive per GLSL dialect of every file
// the family makes, written as the arrays kFilterShaderBlock330 and
// kFilterShaderBlock120.
//
//   gen_shader_store --filters <filter shader folder> <output.inc>
//
// With --model it packs the fixed parts of the model shaders (the blocks'
// members, the varyings and the two bodies model_shaders.cpp puts together)
// as they are, one constant array each.
//
//   gen_shader_store --model <model shader folder> <output.inc>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/base/archive_codec.h"
#include "lib/base/archive_write.h"
#include "lib/graphics/backends/gl3/gl3_shader_index.h"
#include "lib/graphics/backends/gpu_filter_shaders.h"
#include "lib/graphics/backends/gpu_shader_family.h"

using namespace DaDor;

namespace {

bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// An array declaration of bytes, one character literal each, NUL-terminated.
std::string ArrayText(const std::string& head, const char* data, size_t size) {
  std::string out = head + "[] = {";
  for (size_t i = 0; i < size; ++i) {
    if (i % 24 == 0) out += "\n";
    char literal[8];
    std::snprintf(literal, sizeof literal, "'\\x%02x',", static_cast<unsigned char>(data[i]));
    out += literal;
  }
  out += "0};\n";
  return out;
}

// The writable array of one block: compressed, encoded.
std::string ArrayOf(const char* name, const std::vector<uint8_t>& block) {
  const std::vector<uint8_t> packed = Archive_Compress(block.data(), block.size());
  const std::vector<char> text = Archive_Encode128Text(packed.data(), packed.size());
  return ArrayText(std::string("char ") + name, text.data(), text.size());
}

// A constant array of a text as it is.
std::string TextArrayOf(const char* name, const std::string& text) {
  return ArrayText(std::string("constexpr char ") + name, text.data(), text.size());
}

// Writes `text` to `path` unless it holds it already (so nothing rebuilds).
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadText(path, &old) && old == text) return true;
  const std::string temp = path + ".tmp";
  std::ofstream file(temp, std::ios::binary);
  file << text;
  file.close();
  if (!file || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "gen_shader_store: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The archive of the named files under `root`, unkeyed; false (said on
// stderr) when it cannot be built.
bool BuildArchive(const ArchiveWriteNode& root, std::vector<uint8_t>* archive) {
  ArchiveWriteOptions options;
  options.keyMode = ArchiveKeyMode::NoKey;
  std::string error;
  if (ArchiveWrite_Build(root, options, archive, &error)) return true;
  std::fprintf(stderr, "gen_shader_store: %s\n", error.c_str());
  return false;
}

using SourceFiles = std::vector<std::pair<const char*, const char*>>;  // file, array name

// Sources as they are: each file of `dir` as a constant array of its name.
bool PackSources(const std::string& dir, const SourceFiles& files, const char* head, const std::string& path) {
  std::string out = std::string("// Written by gen_shader_store") + head + "; do not edit.\n";
  for (const auto& [file, name] : files) {
    std::string text;
    if (!ReadText(dir + "/" + file, &text)) {
      std::fprintf(stderr, "gen_shader_store: cannot read %s/%s\n", dir.c_str(), file);
      return false;
    }
    out += ArrayText(std::string("const char ") + name, text.data(), text.size());
  }
  return WriteIfChanged(path, out);
}

// The GL 2.1 back end's sources: each file as the array gl2_shader_store.h
// declares.
bool PackGl2(const std::string& dir, const std::string& path) {
  const SourceFiles files = {{"base2d.vert", "kGl2Base2DVertexSource"},
                             {"base2d_texture.frag", "kGl2Base2DTextureFragmentSource"},
                             {"draw2d_prelude.frag", "kGl2Draw2DPreludeSource"},
                             {"copy.vert", "kGl2CopyVertexSource"},
                             {"copy.frag", "kGl2CopyFragmentSource"},
                             {"present_shrink.frag", "kGl2PresentShrinkFragmentSource"},
                             {"colour.vert", "kGl2ColourVertexSource"},
                             {"colour.frag", "kGl2ColourFragmentSource"},
                             {"mask_blend.frag", "kGl2MaskBlendSource"},
                             {"mask_channel.frag", "kGl2MaskChannelBodySource"}};
  return PackSources(dir, files, "", path);
}

// The model shaders' fixed parts (model_shaders.cpp).
bool PackModel(const std::string& dir, const std::string& path) {
  const SourceFiles files = {{"light.glsl", "kModelShaderLight"},
                             {"common_members.glsl", "kModelShaderCommonMembers"},
                             {"vs_base_members.glsl", "kModelShaderVsBaseMembers"},
                             {"vs_local_world_members.glsl", "kModelShaderVsLocalWorldMembers"},
                             {"vs_other_members.glsl", "kModelShaderVsOtherMembers"},
                             {"ps_base_members.glsl", "kModelShaderPsBaseMembers"},
                             {"varyings.glsl", "kModelShaderVaryings"},
                             {"model.vert", "kModelShaderVertexBody"},
                             {"model.frag", "kModelShaderFragmentBody"}};
  return PackSources(dir, files, " --model", path);
}

int PackFilters(const std::string& dir, const std::string& path) {
  std::string out = "// Written by gen_shader_store --filters; do not edit.\n";
  for (GpuFxDialect dialect : {GpuFxDialect::Glsl330, GpuFxDialect::Glsl120}) {
    const char* suffix = dialect == GpuFxDialect::Glsl330 ? "330" : "120";
    GpuFxParts parts;
    const std::pair<const char*, std::string*> reads[] = {{"uniforms", &parts.uniforms},
                                                          {"prelude", &parts.prelude},
                                                          {"common", &parts.common},
                                                          {"bodies", &parts.bodies},
                                                          {"vertex", &parts.vertex}};
    for (const auto& [stem, text] : reads) {
      const bool perDialect = std::string(stem) != "common" && std::string(stem) != "bodies";
      const std::string file = dir + "/" + stem + (perDialect ? suffix : "") + ".glsl";
      if (!ReadText(file, text)) {
        std::fprintf(stderr, "gen_shader_store: cannot read %s\n", file.c_str());
        return 1;
      }
    }
    ArchiveWriteNode root;
    root.directory = true;
    for (const auto& [name, text] : GpuFx_StoreFiles(dialect, parts)) ArchiveWrite_AddFile(&root, name, Bytes(text));
    std::vector<uint8_t> archive;
    if (!BuildArchive(root, &archive)) return 1;
    out += ArrayOf((std::string("kFilterShaderBlock") + suffix).c_str(), archive);
  }
  return WriteIfChanged(path, out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--filters") return PackFilters(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--model") return PackModel(argv[2], argv[3]) ? 0 : 1;
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: gen_shader_store <gl3 shader folder> <shared shader folder> <gl2 shader folder> "
                 "<store.inc> <family.inc> <gl2 sources.inc>\n");
    return 2;
  }
  const std::string dir = argv[1], shared = argv[2];
  std::string body, prelude;
  if (!ReadText(shared + "/draw2d.frag", &body) || !ReadText(dir + "/draw2d_prelude.frag", &prelude)) {
    std::fprintf(stderr, "gen_shader_store: cannot read the 2D family (%s/draw2d.frag, %s/draw2d_prelude.frag)\n",
                 shared.c_str(), dir.c_str());
    return 1;
  }
  struct Source {
    const char* file;
    const char* name;
    std::string text;
  };
  std::string common3D, vertex3D, fragment3D;
  if (!ReadText(dir + "/standard3d_common.glsl", &common3D) || !ReadText(dir + "/standard3d.vert", &vertex3D) ||
      !ReadText(dir + "/standard3d.frag", &fragment3D)) {
    std::fprintf(stderr, "gen_shader_store: cannot read the standard 3D shaders in %s\n", dir.c_str());
    return 1;
  }
  std::vector<Source> sources = {{"draw2d.vert", kGl3ShaderDraw2DVertex, {}},
                                 {nullptr, kGl3ShaderDraw2DFamily, prelude + body},
                                 {"copy.vert", kGl3ShaderCopyVertex, {}},
                                 {"copy.frag", kGl3ShaderCopyFragment, {}},
                                 {nullptr, kGl3ShaderStandard3DVertex, common3D + vertex3D},
                                 {nullptr, kGl3ShaderStandard3DFragment, common3D + fragment3D},
                                 {"present.vert", kGl3ShaderPresentVertex, {}},
                                 {"present.frag", kGl3ShaderPresentFragment, {}},
                                 {"present_shrink.frag", kGl3ShaderPresentShrinkFragment, {}}};
  for (Source& s : sources)
    if (s.file && !ReadText(dir + "/" + s.file, &s.text)) {
      std::fprintf(stderr, "gen_shader_store: cannot read %s/%s\n", dir.c_str(), s.file);
      return 1;
    }

  // The base block.
  std::vector<std::string> codes(kGl3BaseSlotCount);
  codes[kGl3BaseSlotVertex2D] = sources[0].text;
  for (int i = 0; i < kGpuFragmentShaderCount; ++i)
    if (GpuFragmentIndexUsed(i))
      codes[static_cast<size_t>(kGl3BaseSlotFragment0 + i)] = GpuFragmentSource(sources[1].text, i);
  std::vector<uint8_t> base;
  for (const std::string& c : codes) {
    if (c.size() > 0xFFFF) {
      std::fprintf(stderr, "gen_shader_store: a code of %zu bytes does not fit the size table\n", c.size());
      return 1;
    }
    base.push_back(static_cast<uint8_t>(c.size() & 0xFF));
    base.push_back(static_cast<uint8_t>(c.size() >> 8));
  }
  for (const std::string& c : codes) base.insert(base.end(), c.begin(), c.end());

  // The named sources.
  ArchiveWriteNode root;
  root.directory = true;
  for (const Source& s : sources) ArchiveWrite_AddFile(&root, s.name, Bytes(s.text));
  std::vector<uint8_t> archive;
  if (!BuildArchive(root, &archive)) return 1;

  const std::string store = std::string("// Written by gen_shader_store; do not edit.\n") +
                            ArrayOf("kGl3BaseShaderBlock", base) + ArrayOf("kGl3ShaderArchiveBlock", archive);
  const std::string family =
      std::string("// Written by gen_shader_store; do not edit.\n") + TextArrayOf("kGpuDraw2DFamilyBody", body);
  return WriteIfChanged(argv[4], store) && WriteIfChanged(argv[5], family) && PackGl2(argv[3], argv[6]) ? 0 : 1;
}
