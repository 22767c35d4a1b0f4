// pelmora-cli converters: the list of the settings file in the program folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/recording_host.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

TEST(ConvertersCommand, ListsMarksAndWhetherEachProgramIsFound) {
  test::ProgramHome home;
  const std::string conv = home.File("my conv");
  // An empty shell script marked executable, so the first converter's program is found; the space
  // in its name is kept as written.
  std::ofstream(conv) << "#!/bin/sh\n";
  ::chmod(conv.c_str(), 0755);
  // Both converters are saved with Checked=1. The second points to a missing program, so the
  // listing shows it unchecked and the table carries the switched-off message.
  std::ofstream(home.File("Pelmora.ini"))
      << "[Converters]\nConvertersCount=2\n"
      << "Name1=Mine\nExtension1=PNG\nFileName1=" << conv
      << "\nParameters1=<InputFile> <OutputFile>\nChecked1=1\n"
      << "Name2=Gone\nExtension2=gif\nFileName2=/no/such/tool\nParameters2=<InputFile> "
         "<OutputFile>\nChecked2=1\n";
  const std::string cli = test::ShellQuote(PELMORA_CLI_PATH);
  std::string table;
  // 2>&1 captures the message whichever stream it is written to.
  ASSERT_EQ(test::RunCommand(cli + " converters 2>&1", &table), 0);
  EXPECT_NE(table.find("Settings: " + home.File("Pelmora.ini")), std::string::npos) << table;
  EXPECT_NE(table.find("[x]  Mine PNG"), std::string::npos) << table;
  EXPECT_NE(table.find("[ ]  Gone GIF"), std::string::npos) << table;
  EXPECT_NE(table.find("not found"), std::string::npos) << table;
  EXPECT_NE(table.find("The file \"/no/such/tool\" is not exists. Converter is switched off."),
            std::string::npos);

  std::string json;
  // Python reads the JSON; found is null when the program is missing, which prints False.
  ASSERT_EQ(test::RunCommand(
                cli + " converters --json 2>/dev/null | python3 -c \"import json,sys;"
                      "d=json.load(sys.stdin)['converters'];"
                      "print([(c['caption'],c['checked'],c['found'] is not None) for c in d])\"",
                &json),
            0);
  EXPECT_EQ(json, "[('Mine PNG', True, True), ('Gone GIF', False, False)]\n");
  // An unexpected extra argument is a usage error, which gives status 2.
  EXPECT_EQ(test::RunCommand(cli + " converters extra 2>/dev/null"), 2);
  // Listing does not write the settings file.
  std::ifstream in(home.File("Pelmora.ini"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "[Converters]");
}

}  // namespace
}  // namespace pelmora
