// Any bytes as an ISO 8211 module of an SDTS transfer: parsing either ends with a module whose
// records and subfields can all be read, or with an Iso8211Error; nothing crashes, overruns or
// allocates without bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/dlg2dex/iso8211.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool streaming = size % 2 == 1;
  try {
    const dlg::Iso8211Module module =
        dlg::parseIso8211(std::vector<char>(data, data + size), "FUZZ.DDF",
                              streaming ? dlg::RecordParsing::Streaming : dlg::RecordParsing::All);
    std::vector<dlg::Subfield> subfields;
    if (streaming) {
      dlg::RecordReader reader(module);
      while (const dlg::Iso8211Record* record = reader.next()) {
        for (const auto& field : record->fields) dlg::splitSubfields(field, subfields);
      }
    } else {
      for (const auto& record : module.records) {
        for (const auto& field : record.fields) dlg::splitSubfields(field, subfields);
      }
    }
  } catch (const dlg::Iso8211Error&) {
  }
  return 0;
}
