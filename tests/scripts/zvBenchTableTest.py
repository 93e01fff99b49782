"""scripts/benchtable.py: every row it can print has a topic on the benchmarks page, and the page it
writes groups the rows under their topics with the ratio of the two times."""
import json, os, subprocess, sys, tempfile, unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
import benchtable  # noqa: E402


def bench_programs():
    """The zvBench<Program> names the build makes: one per bench/<Program>.cpp."""
    return {name[:-4] for name in os.listdir(os.path.join(SCRIPTS, "..", "bench")) if name.endswith(".cpp")}


class BenchTable(unittest.TestCase):
    def test_every_compared_program_has_one_topic(self):
        placed = [p for _, _, programs, _ in benchtable.TOPICS for p in programs]
        self.assertEqual(len(placed), len(set(placed)), "a program stands under two topics")
        for program, _, _, _ in benchtable.PAIRS:
            self.assertIn(program, placed, "no topic for the rows of zvBench%s" % program)
        # A topic names only programs that rows come from, and that the build makes.
        compared = {p for p, _, _, _ in benchtable.PAIRS}
        self.assertEqual(set(placed) - compared, set())
        self.assertEqual(compared - bench_programs(), set())

    def test_page_groups_rows_by_topic_with_their_ratio(self):
        with tempfile.TemporaryDirectory() as out:
            def write(program, runs):
                with open(os.path.join(out, "zvBench%s.json" % program), "w") as f:
                    json.dump({"benchmarks": [{"name": n, "run_type": "iteration", "real_time": t, "time_unit": "ns"}
                                              for n, t in runs]}, f)
            # Three repetitions of the kit's row: the median one counts.
            write("Containers", [("BM_ZvArrayPushBack/64", 30.0), ("BM_ZvArrayPushBack/64", 20.0),
                                 ("BM_ZvArrayPushBack/64", 900.0), ("BM_StdVectorPushBack/64", 40.0)])
            write("AiPathfinding", [("BM_KitFindPath/100", 3000.0), ("BM_DetourFindPath/100", 1000.0)])
            page = os.path.join(out, "page.md")
            printed = subprocess.run([sys.executable, os.path.join(SCRIPTS, "benchtable.py"), out,
                                      os.path.join(out, "none"), "--markdown", page, "--load", "12.5"],
                                     capture_output=True, text=True, check=True).stdout
            text = open(page).read()
        self.assertIn("BM_ZvArrayPushBack/64", printed)
        self.assertRegex(text, r"on a machine of \d+ cores with a load average of 12\.5 when the run began")
        base = text.index("## Base system")
        ai = text.index("## Navigation AI")
        self.assertLess(base, ai)
        self.assertIn("| Containers | `BM_ZvArrayPushBack/64` | 30 ns | C++ library | `BM_StdVectorPushBack/64` "
                      "| 40 ns | 0.75 |", text[base:ai])
        self.assertIn("| AiPathfinding | `BM_KitFindPath/100` | 3 us | Detour | `BM_DetourFindPath/100` | 1 us "
                      "| 3.00 |", text[ai:])
        self.assertNotIn("## Physics scenes", text)

    def test_a_program_without_a_topic_is_refused(self):
        with self.assertRaises(KeyError):
            benchtable.markdown([("NoSuchProgram", "BM_X", "1 ns", "BM_Y", "1 ns", "1.00", "", "peer")], {}, 8,
                                (0.0, 0.0), "2027-01-01")


if __name__ == "__main__":
    unittest.main()
