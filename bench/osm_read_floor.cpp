// The floor of the osm2dex benchmark: reading an extract once and decoding every object with
// libosmium, with nothing done to them. osm2dex must at least do this, so no conversion can take
// less time. Prints the number of objects, so the work cannot be left out.
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <cstdio>

namespace {
struct Count : osmium::handler::Handler {
  unsigned long long objects = 0;
  void osm_object(const osmium::OSMObject&) { ++objects; }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: osm_read_floor EXTRACT\n");
    return 2;
  }
  osmium::io::Reader reader{argv[1]};
  Count count;
  osmium::apply(reader, count);
  reader.close();
  std::printf("%llu objects\n", count.objects);
  return 0;
}
