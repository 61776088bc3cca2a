// The renderers the README and the man page name as running on the processor
// are the ones the kit passes over for SDL's software renderer.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/sdl/renderer.h"

namespace {

// The file's text with every run of white space (line ends, roff's too) made one space.
std::string ReadFlat(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return std::regex_replace(text.str(), std::regex("\\s+"), " ");
}

// The names listed in the parentheses after "on the processor".
std::vector<std::string> NamedOnTheProcessor(const std::string& text) {
  std::smatch found;
  std::vector<std::string> names;
  if (!std::regex_search(text, found, std::regex("on the processor \\(([^)]*)\\)"))) {
    return names;
  }
  const std::string list = found[1];
  const std::regex name("[^, ]+");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator();
       ++it) {
    names.push_back(it->str());
  }
  return names;
}

TEST(RendererDocumentedTest, WhatTheDocumentsNameAsOnTheProcessorIsDrawnInSoftware) {
  for (const char* document : {"README.md", "packaging/purumokka.6"}) {
    const std::vector<std::string> names = NamedOnTheProcessor(ReadFlat(document));
    EXPECT_FALSE(names.empty()) << document
                                << " no longer says which renderers run on the processor";
    for (const std::string& name : names) {
      EXPECT_EQ(ChooseRenderer(true, name), RendererChoice::Software)
          << document << " names " << name << " as running on the processor";
    }
  }
}

}  // namespace
