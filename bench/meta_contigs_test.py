#!/usr/bin/env python3
"""Checks of the contig cutter and scorer of meta_contigs.py: python3 bench/meta_contigs_test.py"""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ left in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meta_contigs as mc  # noqa: E402


def contig_of(genes, length=300):
    genome = mc.Genome("g", "A" * length, 0.5, "11", [])
    return mc.Contig("g_c1", genome, 1, length, False, "A" * length, genes)


# On a contig of 300 bp: A and B whole, C and D running off at their 3' end (99 and 120 bp of
# whole codons inside), E with its stop inside and its start 100 bp before the contig.
GENES = [(10, 99, "+"), (150, 240, "-"), (200, 400, "+"), (-50, 120, "-"), (-100, 20, "+")]
PERFECT = [(10, 99, "+", 0, 0), (150, 240, "-", 0, 0), (200, 298, "+", 0, 1), (1, 120, "-", 1, 0),
           (2, 20, "+", 1, 0)]


class ScoreTest(unittest.TestCase):
    def test_cases(self):
        fields = ("ref", "found", "pred", "hits", "startable", "starts", "edges", "edges_found")
        cases = [
            ("perfect", PERFECT, 0, (3, 3, 3, 3, 2, 2, 2, 2)),
            # A's start wrong, C reported closed at the edge (a stop that is not there), D missing.
            ("wrong start, closed edge", [(40, 99, "+", 0, 0), (150, 240, "-", 0, 0),
                                          (200, 298, "+", 0, 0)], 0, (3, 2, 3, 2, 2, 1, 2, 0)),
            # C one frame off, D open but 4 bp short of the edge, B open at its 5' end.
            ("frame and edge", [(201, 299, "+", 0, 1), (5, 120, "-", 1, 0), (150, 240, "-", 0, 1)],
             0, (3, 1, 1, 1, 1, 0, 2, 0)),
            ("E too short inside", PERFECT, 60, (2, 2, 3, 3, 2, 2, 2, 2)),
            ("wrong strand", [(10, 99, "-", 0, 0)], 0, (3, 0, 1, 0, 0, 0, 2, 0)),
        ]
        for label, predicted, min_inside, expected in cases:
            with self.subTest(label):
                counts = mc.score(contig_of(GENES), predicted, min_inside)
                self.assertEqual(tuple(counts[f] for f in fields), expected)


class CutTest(unittest.TestCase):
    def test_pieces_names_and_mapped_genes(self):
        sequence = "ATGC" * 650  # 2,600 bp: pieces of 1,000, 1,000 and 600
        genome = mc.Genome("g", sequence, 0.5, "11", [(5, 1010, "+"), (1500, 1599, "-")])
        for seed, middle_reversed, middle_genes in [
                (3, False, [(-995, 10, "+"), (500, 599, "-")]),
                (6, True, [(402, 501, "+"), (991, 1996, "-")])]:
            contigs = mc.cut([genome], 1000, seed)
            self.assertEqual([(c.first, c.last) for c in contigs],
                             [(1, 1000), (1001, 2000), (2001, 2600)])
            self.assertEqual(sum(c.reverse for c in contigs), 1)
            self.assertEqual(contigs[1].reverse, middle_reversed)
            self.assertEqual(contigs[1].genes, middle_genes)
            for contig in contigs:
                piece = sequence[contig.first - 1:contig.last]
                self.assertEqual(contig.name.endswith("_rc"), contig.reverse)
                expected = piece.translate(mc.COMPLEMENT)[::-1] if contig.reverse else piece
                self.assertEqual(contig.sequence, expected)
        # A last piece of 499 bp is dropped.
        self.assertEqual(len(mc.cut([mc.Genome("g", "A" * 2499, 0.5, "11", [])], 1000, 3)), 2)

    def test_partial_tags(self):
        with tempfile.NamedTemporaryFile("w", suffix=".gff") as gff:
            gff.write("##gff-version 3\nc1\tx\tCDS\t1\t90\t.\t+\t0\tID=1;partial=10\n"
                      "c1\tx\tgene\t1\t90\t.\t+\t.\tID=2\nc2\tx\tCDS\t4\t93\t.\t-\t0\tID=3\n")
            gff.flush()
            self.assertEqual(mc.read_gff(gff.name), {"c1": [(1, 90, "+", True, False)],
                                                     "c2": [(4, 93, "-", False, False)]})


if __name__ == "__main__":
    unittest.main()
