/*
 * Reduces a list of drawn objects to one 64-bit number that can be compared with an earlier one.
 * The function walks the list in order and feeds each object's kind, then the properties read from
 * it, into a Digest, whose overloads break compound objects down to bytes. Pointers are followed
 * and not hashed themselves, so a graph altered in place changes the result.
 */
#include "graphics/drawing_fingerprint.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "graphics/TAxis.h"
#include "graphics/TGaxis.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TLegend.h"
#include "graphics/TMultiGraph.h"
#include "graphics/TPaveText.h"

namespace {

// FNV-1a over the bytes of each value; strings with their length, so neighbours cannot run together.
class Digest {
 public:
  // The multiplication wraps modulo 2^64 and follows each byte's XOR, so the order of the bytes
  // matters as well as their values.
  void bytes(const void* data, std::size_t size) {
    const auto* byte = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ byte[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(T number) {
    // Hashes the number's own bytes, so 0.0 and -0.0 differ. The assertion refuses pointers and
    // structs, whose addresses or padding could make equal drawings differ.
    static_assert(std::is_arithmetic_v<T>);
    bytes(&number, sizeof number);
  }
  void add(const std::string& text) {
    add(text.size());
    bytes(text.data(), text.size());
  }
  // Without this overload a C string would pick the template and fail its assertion.
  void add(const char* text) { add(std::string(text)); }
  void add(const PadBox& box) {
    for (double edge : {box.x1, box.y1, box.x2, box.y2}) add(edge);
  }
  void add(const TAxis& axis) {
    add(axis.GetTitle());
    add(axis.GetCenterTitle());
    add(axis.GetLogValues());
    add(axis.GetUserFirst());
    add(axis.GetUserLast());
  }
  void add(const TGraph& graph) {
    add(graph.GetN());
    bytes(graph.GetX(), sizeof(double) * static_cast<std::size_t>(graph.GetN()));
    bytes(graph.GetY(), sizeof(double) * static_cast<std::size_t>(graph.GetN()));
    add(graph.GetLineColor());
    add(graph.GetLineWidth());
    add(graph.GetLineStyle());
    add(graph.GetMarkerStyle());
    add(graph.GetMarkerColor());
    add(graph.GetMarkerSize());
    const std::size_t points = sizeof(double) * static_cast<std::size_t>(graph.GetN());
    for (const double* errors : {graph.GetEX(), graph.GetEY()}) {
      // The flag goes in even for a missing array, so x errors alone do not digest like y errors
      // alone.
      add(errors != nullptr);
      if (errors != nullptr) bytes(errors, points);
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 14695981039346656037ull;
};

}  // namespace

std::uint64_t drawingFingerprint(const std::vector<TCanvas::Primitive>& drawn) {
  Digest digest;
  for (const TCanvas::Primitive& object : drawn) {
    digest.add(object.index());
    if (const auto* graph = std::get_if<const TGraph*>(&object)) {
      digest.add(**graph);
    } else if (const auto* frame = std::get_if<const TMultiGraph*>(&object)) {
      digest.add((*frame)->xAxis());
      digest.add((*frame)->yAxis());
      digest.add((*frame)->HasMinimum());
      digest.add((*frame)->GetMinimum());
      for (const TMultiGraph::Member& member : (*frame)->GetListOfGraphs()) {
        digest.add(member.option);
        digest.add(*member.graph);
      }
    } else if (const auto* histogram = std::get_if<const TH1F*>(&object)) {
      const TH1F& h = **histogram;
      digest.add(h.xAxis());
      digest.add(h.yAxis());
      digest.add(h.GetNbinsX());
      digest.add(h.GetXmin());
      digest.add(h.GetXmax());
      digest.add(h.GetFillColor());
      // Bins 0 and nbins+1 are left out, so an entry outside the range leaves the fingerprint as
      // it was.
      for (int bin = 1; bin <= h.GetNbinsX(); ++bin) digest.add(h.GetBinContent(bin));
    } else if (const auto* legend = std::get_if<const TLegend*>(&object)) {
      digest.add((*legend)->GetHeader());
      digest.add((*legend)->box());
      for (const TLegend::Entry& entry : (*legend)->GetListOfPrimitives()) {
        digest.add(entry.label);
        digest.add(entry.hasLine);
        digest.add(entry.lineColor);
        digest.add(entry.lineWidth);
        digest.add(entry.lineStyle);
      }
    } else if (const auto* text = std::get_if<const TPaveText*>(&object)) {
      digest.add((*text)->box());
      for (const std::string& line : (*text)->GetListOfLines()) digest.add(line);
    } else if (const auto* axis = std::get_if<const TGaxis*>(&object)) {
      digest.add((*axis)->GetOrigin());
      // GetScale turns 0 into 1, so those two scales digest alike, just as they label alike.
      digest.add((*axis)->GetScale());
      digest.add((*axis)->GetTitle());
    }
  }
  return digest.value();
}
