# The suite's native libFuzzer targets: the folders that define them (each also builds alone) and,
# for each target, its corpus (relative to its folder; "-" for none) and the libFuzzer options it
# runs with. tools/fuzz/CMakeLists.txt builds every folder in one tree; cmake/NativeFuzz.cmake
# makes one CTest test of each target in the cross build.
set(SUITE_FUZZ_DIRS
  gfx/tiles/fuzz
  colour/fuzz
  filters/fuzz
  enhance/fuzz
  framework/foundation/fuzz
  framework/imaging/fuzz
  framework/app/dialogs/fuzz
  effects/mx/fuzz
  host/fuzz
  pluginapi/fuzz
)

# target|folder|corpus|options (comma separated)
set(SUITE_FUZZ_TARGETS
  "fuzz_tile_decode|gfx/tiles/fuzz|corpus/tile_decode|"
  "fuzz_system_profile|colour/fuzz|corpus/system_profile|"
  "fuzz_palette_files|colour/fuzz|corpus/palette_files|"
  "fuzz_mixing_bitmaps|colour/fuzz|corpus/mixing_bitmaps|"
  "fuzz_ps_catalogue|colour/fuzz|corpus/ps_catalogue|"
  "fuzz_bmp_file|filters/fuzz|corpus/bmp|"
  "fuzz_settings_file_rgb|enhance/fuzz|corpus/settings_file|"
  "fuzz_settings_file_gs|enhance/fuzz|corpus/settings_file|"
  "fuzz_settings_file_cmy|enhance/fuzz|corpus/settings_file|"
  "fuzz_resource_file|framework/foundation/fuzz|corpus/resource_file|-max_len=16384"
  "fuzz_gradient_stream|framework/imaging/fuzz|corpus/gradient_stream|-max_len=6000"
  "fuzz_texture_flat|framework/imaging/fuzz|corpus/texture_flat|"
  "fuzz_dib_reader|framework/imaging/fuzz|corpus/dib|-max_len=600"
  "fuzz_texture_record|framework/imaging/fuzz|corpus/texture_record|-max_len=3300"
  "fuzz_menu_resource|framework/app/dialogs/fuzz|corpus|-max_len=600"
  "fuzz_dialog_resource|framework/app/dialogs/fuzz|-|-max_len=400"
  "fuzz_effect_records|effects/mx/fuzz|corpus/effect_records|"
  "fuzz_image_loader|host/fuzz|corpus/images|-max_len=4096,-rss_limit_mb=512"
  "fuzz_pe_imports|host/fuzz|corpus/pe_imports|-max_len=4096"
  "fuzz_registration|pluginapi/fuzz|corpus/registration|-max_len=1024"
)
