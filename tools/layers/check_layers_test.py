#!/usr/bin/env python3
"""Cases for check_layers.py's rule that behaviour files read no templates or JSON."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check_layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


def faults_for(path, text):
    with tempfile.TemporaryDirectory() as root:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full))
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
        return check_layers.check_template_reading(root)


class TemplateReadingTest(unittest.TestCase):
    def test_behaviour_files_that_include_a_reader_fail(self):
        cases = [
            ("frame/CustomButton.cpp", '#include "engine/core/Json.h"\n', "engine/core/Json.h"),
            ("home/HomeScenePage.h", "#include <nlohmann/json.hpp>\n", "nlohmann/json.hpp"),
            ("battle/Enemy.cpp", '#  include "engine/res/FromJson.h"\n', "engine/res/FromJson.h"),
            ("battle_ui/Sub/UIStarBurst.cpp", '#include "engine/res/Template.h"\n', "engine/res/Template.h"),
            ("battle/TemplateFieldsReader.h", '#include "engine/res/Template.h"\n', "engine/res/Template.h"),
            ("dialogs/Toast.cpp", '#include"nlohmann/json_fwd.hpp"\n', "nlohmann/json_fwd.hpp"),
        ]
        for path, text, header in cases:
            with self.subTest(path=path):
                faults = faults_for(path, '#include "engine/core/Log.h"\n' + text)
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(f'{path}: includes "{header}"'), faults[0])
                self.assertIn(f"{path.split('/')[0]}/TemplateFields.cpp", faults[0])

    def test_registration_files_readers_and_other_folders_pass(self):
        cases = [
            ("frame/TemplateFields.cpp", '#include "engine/res/Template.h"\n#include "engine/res/FromJson.h"\n'),
            ("home/TemplateFields.cpp", '#include "engine/res/Template.h"\n'),
            ("battle/TemplateFieldsEnemies.cpp", '#include "engine/res/FromJson.h"\n'),
            ("frame/VoskUtils.cpp", '#include "engine/res/Template.h"\n'),
            ("frame/VoskApplication.cpp", '#include "engine/core/Json.h"\n'),
            ("frame/VoskApplication.h", '#include "engine/core/JsonFwd.h"\n'),
            ("promotion/MoreGameProtocol.h", '#include "engine/core/Json.h"\n'),
            ("battle/Enemy.cpp", '// #include "engine/core/Json.h" is not needed here\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                self.assertEqual(faults_for(path, text), [])


if __name__ == "__main__":
    unittest.main()
