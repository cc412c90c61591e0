#!/usr/bin/python3
"""Checks that the note trainer can grow a trained network by further residual convolutions: the grown
network first answers nearly as the smaller one did, the smaller one's weights come over unchanged,
and a state dict of another network is refused. CTest runs it."""
import os
import sys
import unittest

import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import network  # noqa: E402


def trained_small():
    torch.manual_seed(3)
    net = network.NoteNet(8, (1, 2))
    with torch.no_grad():
        for p in net.parameters():
            p.add_(0.3 * torch.randn_like(p))
    return net.eval()


class Growing(unittest.TestCase):
    def test_grown_network_starts_from_the_smaller_ones_answer(self):
        small = trained_small()
        grown = network.NoteNet(8, (1, 2, 4))
        self.assertEqual(network.load_grown(grown, small.state_dict()), [2])
        grown.eval()
        for key, value in small.state_dict().items():
            self.assertTrue(torch.equal(grown.state_dict()[key], value), key)
        features = torch.randn(1, network.BINS, 60) - 3.0
        with torch.no_grad():
            before, after = small(features), grown(features)
        self.assertLess((after - before).abs().max().item(), 0.05 * before.abs().max().item())
        self.assertGreater((after - before).abs().max().item(), 0.0)  # the new convolution can learn

    def test_same_network_loads_as_it_is(self):
        small = trained_small()
        again = network.NoteNet(8, (1, 2))
        self.assertEqual(network.load_grown(again, small.state_dict()), [])
        for key, value in small.state_dict().items():
            self.assertTrue(torch.equal(again.state_dict()[key], value), key)

    def test_other_networks_are_refused(self):
        state = trained_small().state_dict()
        for net in (network.NoteNet(8, (1,)),       # smaller than the state dict
                    network.NoteNet(16, (1, 2, 4))):  # another width
            with self.assertRaises((ValueError, RuntimeError)):
                network.load_grown(net, state)
        renamed = dict(state)
        renamed["extra.weight"] = renamed.pop("head.weight")
        with self.assertRaises(ValueError):
            network.load_grown(network.NoteNet(8, (1, 2, 4)), renamed)


if __name__ == "__main__":
    unittest.main()
