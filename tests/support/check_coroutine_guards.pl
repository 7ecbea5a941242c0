#!/usr/bin/perl
# A coroutine of a widget, page, dialog or section must not touch its object after a co_await
# before it has checked that the object still exists: the window may have closed it meanwhile
# ("Back", a dialog's close, sign-out), and then every `m_…` and every `this` is a use after free.
# The safe forms:
#
#     const Alive alive(this);             // or a QPointer to the object, taken before awaiting
#     co_await std::move(call);
#     if (!alive) co_return;               // or: if (alive) { … }  /  if (alive && …)
#     m_list->show(…);
#
#     const auto reply = co_await m_load.run(this, std::move(call));   // none when the owner went
#     if (!reply) co_return;
#
# or copy what is needed into locals before the first co_await (an `AppState& state = m_state`).
# A `catch` after a co_await is reached from the await as well, so it needs the same check.
#
# Usage: check_coroutine_guards.pl <source root> [files...]; with no files, scans the views'
# folders (src/widgets, src/screens, src/settings, src/app). Prints each member access (an `m_…`
# name of the object itself or `this`) that can run after a co_await with no check in between,
# and fails when there is one. It reads tokens, not C++: it follows blocks, lambdas, `if`
# guards, `try`/`catch` and loops, which is all the views' coroutines use.
use strict;
use warnings;

my $root = shift @ARGV or die "usage: $0 <source root> [files...]\n";
my @files = @ARGV;
if (!@files) {
    for my $dir (qw(src/widgets src/screens src/settings src/app)) {
        push @files, split /\n/, `find "$root/$dir" -name '*.cpp' -o -name '*.h' | sort`;
    }
}

# What every widget can call on itself.
my %inherited = map { $_ => 1 } qw(update hide show close setVisible setEnabled isVisible isHidden isEnabled window
  width height size rect geometry parentWidget deleteLater layout setFocus hasFocus updateGeometry adjustSize resize
  accept reject done repaint raise setProperty property findChild findChildren sizeHint setCursor setToolTip
  setFixedHeight setFixedWidth setMinimumHeight setMaximumHeight mapToGlobal mapFromGlobal setAttribute
  blockSignals sender objectName);

my @problems;
check_file($_) for @files;
if (@problems) {
    print "$_\n" for @problems;
    print STDERR "These use their object after a co_await without checking that it still exists: check a QPointer "
      . "or Alive taken before the await (if (!alive) co_return;) or copy what is needed before the first co_await.\n";
    exit 1;
}
print "Coroutine guards: every member access after a co_await is checked.\n";
exit 0;

sub strip_code {
    my ($text) = @_;
    # Comments, string and character literals become blanks (newlines kept for line numbers).
    $text =~ s{(//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\2"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')}{
        my $m = $1; (my $kept = $m) =~ s/[^\n]/ /g; $kept =~ s/^ (.*) $/"$1"/s if $m =~ /^"/; $kept }gse;
    return $text;
}

sub tokenize {
    my ($text) = @_;
    my (@tok, @line);
    my $n = 1;
    while ($text =~ /(\n)|([ \t\r\f]+)|("[^\n]*?")|(\w+|->|::|\|\||&&|==|!=|<=|>=|[-+*\/%&|^]=|\S)/g) {
        if (defined $1) { $n++; next }
        next if defined $2;
        push @tok, defined $3 ? '""' : $4;
        push @line, $n;
    }
    return (\@tok, \@line);
}

sub matching {
    my ($tok, $i) = @_;    # index of an opening ( [ or {; returns its partner's index
    my %close = ('(' => ')', '[' => ']', '{' => '}');
    my ($open, $want, $depth) = ($tok->[$i], $close{ $tok->[$i] }, 0);
    for (my $j = $i; $j < @$tok; $j++) {
        $depth++ if $tok->[$j] eq $open;
        $depth-- if $tok->[$j] eq $want;
        return $j if $depth == 0;
    }
    return $#$tok;
}

sub opening {
    my ($tok, $j) = @_;    # index of a closing ) ]; returns its partner's index
    my %open = (')' => '(', ']' => '[');
    my ($close, $want, $depth) = ($tok->[$j], $open{ $tok->[$j] }, 0);
    for (my $i = $j; $i >= 0; $i--) {
        $depth++ if $tok->[$i] eq $close;
        $depth-- if $tok->[$i] eq $want;
        return $i if $depth == 0;
    }
    return 0;
}

# The end of a co_await's operand (a postfix expression), as a token index.
sub operand_end {
    my ($tok, $i) = @_;
    my $k = $i + 1;
    if ($tok->[$k] eq '(') {
        $k = matching($tok, $k);
    } else {
        $k += 2 while ($tok->[ $k + 1 ] // '') eq '::' && ($tok->[ $k + 2 ] // '') =~ /^\w/;
        if (($tok->[ $k + 1 ] // '') eq '<') {    # template arguments: awaitEmission<Dialog>(…)
            my $depth = 0;
            for ($k++; $k < @$tok; $k++) {
                $depth++ if $tok->[$k] eq '<';
                $depth-- if $tok->[$k] eq '>';
                last if $depth == 0;
            }
        }
    }
    while (1) {
        my $next = $tok->[$k + 1] // '';
        if ($next eq '.' || $next eq '->') { $k += 2; next }
        if ($next eq '(' || $next eq '[') { $k = matching($tok, $k + 1); next }
        last;
    }
    return $k;
}

# What a `{` opens: func, lambda, control (if/for/while/switch/catch/else/try/do), or other.
sub block_kind {
    my ($tok, $i, $in_function) = @_;
    my $j = $i - 1;
    # Skip a trailing return type and specifiers: `-> QCoro::Task<> {`, `) const {`, `mutable {`.
    $j-- while $j >= 0 && $tok->[$j] =~ /^(\w+|::|<|>|->|\*|&|,)$/
      && $tok->[$j] !~ /^(else|try|do|return|co_return|co_await)$/
      && !($tok->[$j] =~ /^\w+$/ && $j > 0 && $tok->[$j - 1] =~ /^[=(,{;}]$/);
    my $prev = $j >= 0 ? $tok->[$j] : '';
    return 'control' if $prev =~ /^(else|try|do)$/;
    return 'lambda' if $prev eq ']';
    if ($prev eq ')') {
        my $o = opening($tok, $j);
        my $before = $o > 0 ? $tok->[$o - 1] : '';
        return 'lambda' if $before eq ']';
        return 'control' if $before =~ /^(if|for|while|switch|catch)$/;
        return $in_function ? 'other' : 'func';
    }
    return 'func' if !$in_function && $prev eq '}';
    return 'other';
}

sub check_file {
    my ($file) = @_;
    open my $fh, '<', $file or die "$file: $!\n";
    local $/;
    my $text = <$fh>;
    close $fh;
    return unless $text =~ /\bco_await\b/;
    my ($tok, $line) = tokenize(strip_code($text));
    (my $name = $file) =~ s{^\Q$root\E/}{};

    my @blocks;          # open braces: {kind, saved state…}
    my $st;              # the state of the innermost function or lambda, or undef outside any
    my $paren = 0;       # parenthesis depth within the current block
    my $stmt_start = 0;  # token index where the current statement began
    my ($await_end, $exempt_until) = (-1, -1);
    my $single;          # a guarded statement without braces: {paren, unsafe before}
    my $last_try;        # the try block closed just before, for its catch blocks
    my %reported;

    my $fresh = sub { { unsafe => 0, guards => {}, handles => {}, await_line => 0 } };
    my $copy = sub { my %s = %{ $_[0] }; $s{guards} = { %{ $s{guards} } }; $s{handles} = { %{ $s{handles} } }; \%s };
    my $report = sub {
        my ($at, $what) = @_;
        return if $reported{ $line->[$at] }++;
        push @problems,
          "$name:$line->[$at]: `$what` after the co_await on line $st->{await_line} with no check that the object still exists";
    };
    my $is_guard = sub { defined $st && defined $_[0] && $st->{guards}{ $_[0] } };
    # The functions each class defines here, to tell `redraw()` (a call on the object) from a free one.
    my %methods;
    my $joined = join " ", @$tok;
    $methods{$1}{$2} = 1 while $joined =~ /(\w+) :: (\w+) \(/g;
    my $member_at = sub {
        my ($k) = @_;
        my $t = $tok->[$k];
        my $p = $k > 0 ? $tok->[ $k - 1 ] : '';
        return 0 if $p eq '.' || $p eq '->' || $p eq '::' || $p eq '~';
        return 1 if $t eq 'this' || $t =~ /^m_\w/;
        return 1 if $t eq 'emit' && ($tok->[ $k + 2 ] // '') eq '(';    # a signal of the object
        return 0 unless defined $st && ($tok->[ $k + 1 ] // '') eq '(' && $t =~ /^\w+$/;
        return 1 if $st->{class} && $methods{ $st->{class} }{$t};
        return $inherited{$t} // 0;
    };

    for (my $i = 0; $i < @$tok; $i++) {
        my $t = $tok->[$i];
        if ($i == $await_end + 1 && $await_end >= 0 && defined $st) {
            $st->{unsafe} = 1;
            for my $b (reverse @blocks) {
                last if $b->{kind} eq 'func' || $b->{kind} eq 'lambda';
                $b->{had_await} = 1;
            }
            $await_end = -1;
        }

        if ($t eq '{') {
            my $kind = block_kind($tok, $i, defined $st);
            my $b = { kind => $kind, paren => $paren, stmt_start => $stmt_start, single => $single };
            $single = undef;
            if ($kind eq 'func') {
                $b->{outer} = $st;
                $st = $fresh->();
                $st->{class} = $1 if join(' ', @$tok[ $stmt_start .. $i ]) =~ /(\w+) :: ~?\w+ \(/;
            } elsif ($kind eq 'lambda' && defined $st) {
                $b->{outer} = $st;
                $st = $copy->($st);
            } elsif ($kind eq 'lambda') {
                $b->{outer} = $st;
                $st = $fresh->();
            } elsif (defined $st) {
                $b->{unsafe_before} = $st->{unsafe};
                $b->{dead_before} = $st->{dead};
                $st->{dead} = 0;
                my $o = $i - 1;
                my $head = '';
                if ($tok->[$o] eq ')') {
                    $o = opening($tok, $o);
                    $head = $tok->[ $o - 1 ] // '';
                } else {
                    $head = $tok->[$o];
                }
                $b->{head} = $head;
                if ($head eq 'for' || $head eq 'while') {
                    $b->{loop} = 1;
                    $b->{header} = [ grep { $member_at->($_) } ($o .. $i - 1) ];
                    $b->{prefix} = [];
                }
                if ($head eq 'catch' && $last_try) {
                    # An exception may come out of any await of the try block.
                    $st->{unsafe} = $last_try->{unsafe_before} || $last_try->{had_await};
                    $b->{catch_of} = $last_try;
                }
                if (my $g = delete $st->{pending_guard}) {
                    $b->{guard} = $g;
                    $st->{unsafe} = 0 if $g eq 'positive';
                }
            }
            push @blocks, $b;
            $paren = 0;
            $stmt_start = $i + 1;
            $last_try = undef;
            next;
        }
        if ($t eq '}') {
            my $b = pop @blocks or next;
            $last_try = undef;
            if ($b->{kind} eq 'func' || $b->{kind} eq 'lambda') {
                $st = $b->{outer};
            } elsif (defined $st) {
                # What flows out of the block: nothing when it ended in co_return.
                my $dead = $st->{dead};
                my $end = $dead ? 0 : $st->{unsafe};
                if ($b->{loop} && $end) {
                    # The next round starts after an unchecked co_await.
                    $report->($_, $tok->[$_]) for @{ $b->{header} }, @{ $b->{prefix} };
                }
                my $head = $b->{head};
                my $guard = $b->{guard} // '';
                $st->{dead} = $b->{dead_before};
                if ($guard eq 'negative') {
                    $st->{unsafe} = 0;
                } elsif ($head eq 'try') {
                    $st->{unsafe} = $end;
                    $last_try = { unsafe_before => $b->{unsafe_before}, had_await => $b->{had_await} // 0,
                                  unsafe_end => $end };
                } elsif (my $c = $b->{catch_of}) {
                    $st->{unsafe} = $end || $c->{unsafe_end};
                    $last_try = $c if ($tok->[ $i + 1 ] // '') eq 'catch';
                } elsif ($head =~ /^(if|else|for|while|switch)$/ || $guard eq 'positive') {
                    # The block may not run at all.
                    $st->{unsafe} = $end || $b->{unsafe_before};
                } else {
                    $st->{unsafe} = $end;
                    $st->{dead} ||= $dead;
                }
            }
            $paren = $b->{paren};
            $single = $b->{single};
            $stmt_start = $i + 1;
            if ($single && $paren == $single->{paren}) {
                # `if (alive) for (…) { … }`: the guarded statement ended with this block.
                $st->{unsafe} ||= $single->{unsafe_before} if defined $st;
                $single = undef;
            }
            next;
        }
        $paren++ if $t eq '(';
        $paren-- if $t eq ')';
        next unless defined $st;

        if ($t eq ';' && $paren == 0) {
            my @s = @$tok[ $stmt_start .. $i ];
            my $s = join ' ', @s;
            # Guards: `Alive alive(this)`, `QPointer<Page> self(this)`, `const QPointer<X> page = m_page;`.
            if ($s =~ /\b(?:Alive|QPointer)\b(?:\s*<[^;]*?>)?\s+(?:const\s+)?(\w+)\s*[({=]/) {
                $st->{guards}{$1} = 1;
            }
            # A latest-wins load: its value is none when the owner went.
            if ($s =~ /(\w+)\s*=\s*.*\.\s*run\s*\(\s*this\b/ && $s !~ /co_await/) {
                $st->{handles}{$1} = 1;
            }
            if ($s =~ /(\w+)\s*=\s*co_await\s+(.*)/) {
                my ($var, $rest) = ($1, $2);
                my $from = $rest =~ /^std :: move \( (\w+) \)/ ? $1 : $rest =~ /^(\w+) ;/ ? $1 : '';
                $st->{guards}{$var} = 1 if $rest =~ /\.\s*run\s*\(\s*this\b/ || ($from && $st->{handles}{$from});
            }
            $stmt_start = $i + 1;
            if ($single && $paren == $single->{paren} && @blocks && $blocks[-1] == $single->{block}) {
                $st->{unsafe} ||= $single->{unsafe_before};
                $single = undef;
            }
            if (my $g = delete $st->{pending_guard}) {
                $st->{unsafe} = 0 if $g eq 'negative';
            }
            $st->{dead} = 1 if $s[0] eq 'co_return';
            next;
        }

        if (($t eq 'if' || $t eq 'while') && ($tok->[ $i + 1 ] // '') eq '(') {
            my $close = matching($tok, $i + 1);
            my @c = @$tok[ $i + 2 .. $close - 1 ];
            my $cond = join ' ', @c;
            my $after = $tok->[ $close + 1 ] // '';
            my $exits = 0;
            if ($after eq 'co_return') {
                $exits = 1;
            } elsif ($after eq '{') {
                my $end = matching($tok, $close + 1);
                $exits = grep { $_ eq 'co_return' } @$tok[ $close + 1 .. $end ];
            }
            # `if (alive)`, `if (alive && …)`, `if (!taken && alive)`: a term of a conjunction.
            my $positive;
            {
                my ($depth, $term_start, $or) = (0, 0, 0);
                my @terms;
                for my $k (0 .. $#c) {
                    $depth++ if $c[$k] =~ /^[(\[]$/;
                    $depth-- if $c[$k] =~ /^[)\]]$/;
                    $or = 1 if $depth == 0 && $c[$k] eq '||';
                    if ($depth == 0 && $c[$k] eq '&&') { push @terms, [ $term_start, $k - 1 ]; $term_start = $k + 1 }
                }
                push @terms, [ $term_start, $#c ];
                for my $term ($or ? () : @terms) {
                    my $text = join ' ', @c[ $term->[0] .. $term->[1] ];
                    if ($text =~ /^(\w+)(?: \. (?:get|data) \( \))?$/ && $is_guard->($1)) {
                        $positive = 1;
                        $st->{exempt_from} = $i + 2 + $term->[0];
                        last;
                    }
                }
            }
            my $negative = $exits && ($cond =~ /^! (\w+)(?: \)| \|\||$)/ && $is_guard->($1)
                                   || $cond =~ /\|\| ! (\w+)(?: \|\||$)/ && $is_guard->($1)
                                   || $cond =~ /^! co_await .*\. run \( this\b/);
            if ($positive) {
                $exempt_until = $close;    # `alive && m_busy`: read only when alive
                if ($after eq '{') {
                    $st->{pending_guard} = 'positive';
                } else {
                    $single = { paren => $paren, unsafe_before => $st->{unsafe}, block => $blocks[-1] };
                    $st->{unsafe_single_from} = $close;
                }
            } elsif ($negative) {
                # `!alive || m_generation != ticket`: the rest of the condition runs only when alive.
                my @idx = grep { $tok->[$_] eq '||' } ($i + 2 .. $close - 1);
                my ($first) = grep {
                    my $k = $_;
                    ($tok->[ $k - 1 ] && $is_guard->($tok->[ $k - 1 ]) && ($tok->[ $k - 2 ] // '') eq '!')
                      || ($tok->[ $k - 1 ] eq ')' && grep { $tok->[$_] eq 'co_await' } ($i + 2 .. $k))
                } @idx;
                $exempt_until = $close if defined $first;
                $st->{exempt_from} = $first if defined $first;
                $st->{pending_guard} = 'negative';
            }
        }
        if (defined $st->{unsafe_single_from} && $i == $st->{unsafe_single_from}) {
            delete $st->{unsafe_single_from};
            $st->{unsafe} = 0;
            next;
        }

        if ($t eq 'co_await') {
            # `m_value = co_await …`: the assignment happens after the await.
            my $depth = 0;
            for my $k ($stmt_start .. $i - 1) {
                my $u = $tok->[$k];
                $depth++ if $u eq '(' || $u eq '[';
                $depth-- if $u eq ')' || $u eq ']';
                if ($depth == 0 && $u =~ /^([-+*\/%&|^]?=)$/) {
                    $st->{await_line} = $line->[$i];
                    $report->($_, $tok->[$_]) for grep { $member_at->($_) } ($stmt_start .. $k - 1);
                    last;
                }
            }
            $await_end = operand_end($tok, $i);
            $st->{await_line} = $line->[$i];
            next;
        }
        if ($member_at->($i)) {
            my $exempt = $i <= $exempt_until && (!defined $st->{exempt_from} || $i > $st->{exempt_from});
            if ($st->{unsafe} && !$exempt && !($await_end >= 0 && $i <= $await_end)) {
                $report->($i, $t);
            } elsif (!$st->{unsafe}) {
                # A loop's body before its first await runs again after the last one.
                for my $b (reverse @blocks) {
                    last if $b->{kind} eq 'func' || $b->{kind} eq 'lambda';
                    next unless $b->{loop};
                    push @{ $b->{prefix} }, $i unless $b->{had_await};
                    last;
                }
            }
        }
        delete $st->{exempt_from} if $i == $exempt_until;
    }
}
