// cairo deflates every PDF stream at zlib's default level 6 and has no
// setting for it, so its one call into zlib's deflateInit_ goes through the
// slot of cairo's own relocations that the dynamic linker filled: that slot
// is pointed at a function that passes on the level chosen here.  The rest
// of the process calls zlib as it always did.
#include "devices/cairo_deflate.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

int level_now = -1;

int deflate_init_for_cairo(z_streamp strm, int level, const char* version, int stream_size) {
  return deflateInit_(strm, level_now >= 0 ? level_now : level, version, stream_size);
}

// What the search through the loaded objects finds.
struct Search {
  void** slot = nullptr;        // cairo's slot for deflateInit_
  bool read_only = false;       // in the part made read-only after relocation
};

// cairo's shared library, by its file name ("/lib/.../libcairo.so.2").
bool is_cairo(const dl_phdr_info* info) {
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  const char* slash = std::strrchr(name, '/');
  return std::strncmp(slash ? slash + 1 : name, "libcairo.so", 11) == 0;
}

std::size_t symbol_of(ElfW(Xword) info) {
#if __ELF_NATIVE_CLASS == 64
  return ELF64_R_SYM(info);
#else
  return ELF32_R_SYM(info);
#endif
}

// The relocations of one table (REL or RELA, whose first two fields agree)
// that fill a slot with the symbol called name.
template <typename Reloc>
void** slot_in(const dl_phdr_info* info, std::uintptr_t table, std::size_t bytes,
               const ElfW(Sym)* symbols, const char* strings, const char* name) {
  const auto* r = reinterpret_cast<const Reloc*>(table);
  for (std::size_t i = 0; table && i < bytes / sizeof(Reloc); i++) {
    const ElfW(Sym)& sym = symbols[symbol_of(r[i].r_info)];
    if (std::strcmp(strings + sym.st_name, name) == 0)
      return reinterpret_cast<void**>(info->dlpi_addr + r[i].r_offset);
  }
  return nullptr;
}

int look_in(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (!is_cairo(info)) return 0;
  const ElfW(Dyn)* dynamic = nullptr;
  std::uintptr_t relro_start = 0, relro_end = 0;
  const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr);
    if (ph.p_type == PT_GNU_RELRO) {
      // As the dynamic linker protects it: whole pages from its start.
      relro_start = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
      relro_end = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz) & ~(page - 1);
    }
  }
  if (!dynamic) return 1;
  // The dynamic linker has moved most addresses here by the load address;
  // where it has not (a read-only dynamic section), they are still offsets.
  auto address = [info](ElfW(Addr) a) {
    return std::uintptr_t(a < info->dlpi_addr ? a + info->dlpi_addr : a);
  };
  std::uintptr_t symbols = 0, strings = 0, plt = 0, rel = 0, rela = 0;
  std::size_t plt_bytes = 0, rel_bytes = 0, rela_bytes = 0;
  long plt_kind = DT_RELA;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; d++) {
    switch (d->d_tag) {
      case DT_SYMTAB: symbols = address(d->d_un.d_ptr); break;
      case DT_STRTAB: strings = address(d->d_un.d_ptr); break;
      case DT_JMPREL: plt = address(d->d_un.d_ptr); break;
      case DT_PLTRELSZ: plt_bytes = d->d_un.d_val; break;
      case DT_PLTREL: plt_kind = long(d->d_un.d_val); break;
      case DT_REL: rel = address(d->d_un.d_ptr); break;
      case DT_RELSZ: rel_bytes = d->d_un.d_val; break;
      case DT_RELA: rela = address(d->d_un.d_ptr); break;
      case DT_RELASZ: rela_bytes = d->d_un.d_val; break;
      default: break;
    }
  }
  if (!symbols || !strings) return 1;
  const auto* sym = reinterpret_cast<const ElfW(Sym)*>(symbols);
  const auto* str = reinterpret_cast<const char*>(strings);
  const char* name = "deflateInit_";
  // Called through the procedure linkage table, or (built without one)
  // through a slot of the global offset table.
  void** slot = plt_kind == DT_REL ? slot_in<ElfW(Rel)>(info, plt, plt_bytes, sym, str, name)
                                   : slot_in<ElfW(Rela)>(info, plt, plt_bytes, sym, str, name);
  if (!slot) slot = slot_in<ElfW(Rela)>(info, rela, rela_bytes, sym, str, name);
  if (!slot) slot = slot_in<ElfW(Rel)>(info, rel, rel_bytes, sym, str, name);
  search->slot = slot;
  const auto at = reinterpret_cast<std::uintptr_t>(slot);
  search->read_only = at >= relro_start && at < relro_end;
  return 1;
}

// Points cairo's slot at deflate_init_for_cairo; false when there is none.
bool redirect_cairo() {
  Search search;
  dl_iterate_phdr(look_in, &search);
  if (!search.slot) return false;
  const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(search.slot) & ~(page - 1));
  if (search.read_only && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
  *search.slot = reinterpret_cast<void*>(&deflate_init_for_cairo);
  if (search.read_only) mprotect(start, page, PROT_READ);
  return true;
}

}  // namespace

bool set_cairo_deflate_level(int level) {
  static const bool redirected = redirect_cairo();
  level_now = level;
  return redirected;
}
