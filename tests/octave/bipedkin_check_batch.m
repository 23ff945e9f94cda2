function bipedkin_check_batch(reference_file, mex_dir)
% BIPEDKIN_CHECK_BATCH  bipedkin_batch in Octave: for every deliverable, the
% constraint Jacobians among them, page k of bipedkin_batch(NAME, X) has the
% bits of NAME's own result for column k of X (its reference value from the
% built-in host, and the Octave MEX file's own call); a cell array of names
% gives a cell array of results, each with the bits of its name's own batch; X without columns gives an empty result;
% 'derivative' gives the derivative with respect to the state beside the values; bad calls are refused with the batch deliverable's identifiers, a name
% with a NUL inside among them.
  addpath(mex_dir);
  ref = bipedkin_read_reference(reference_file);
  t = bipedkin_checks('batch');

  function same_page(y, expected, d, what)
    [same, why] = bipedkin_same_bits(y, expected, d.rows, d.cols);
    t.expect(same, '%s %s: %s', d.name, what, why);
  end

  names = {};
  for d = ref.deliverables
    names{end + 1} = d.name;
    % The scalar-form deliverables read no state: any columns will do.
    states = {d.values.state};
    xs = repmat({zeros(44, 1)}, 1, numel(states));
    for k = 1:numel(states) * ~strcmp(d.form, 'scalar')
      xs{k} = ref.states(strcmp({ref.states.name}, states{k})).x;
    end
    x = [xs{:}];
    try
      y = bipedkin_batch(d.name, x);
    catch err
      t.expect(false, '%s: bipedkin_batch raised %s: %s', d.name, err.identifier, err.message);
      continue;
    end
    n = size(x, 2);
    if d.cols == 1
      expected_size = [d.rows, n];
    else
      expected_size = [d.rows, d.cols, n];
    end
    expected_size = size(zeros(expected_size));  % as Octave gives it: no trailing 1
    t.expect(isequal(size(y), expected_size), '%s: batch size %s, not %s', d.name, mat2str(size(y)), ...
           mat2str(expected_size));
    if numel(y) ~= d.rows * d.cols * n
      continue;
    end
    y = reshape(y, d.rows, d.cols, n);
    f = str2func(d.name);
    for k = 1:n
      same_page(y(:, :, k), d.values(k).y, d, sprintf('page %d against the built-in host', k));
      if strcmp(d.form, 'scalar')
        single_call = f(0);
      else
        % The state as read, not indexed out of x: indexing may change a
        % NaN's sign bit, and with it the NaN a kernel passes on.
        single_call = f(xs{k});
      end
      same_page(y(:, :, k), single_call, d, sprintf('page %d against a single call', k));
    end
  end

  % Several names at once, in one pass: every name (and some twice, in a
  % column of cells), exact and fast, the bits of each name's own batch.
  x = ref.states(1).x;
  xs = [ref.states.x];
  sets = {names([1, end, round(end / 2)]), [names, names([3, 1, 3])].'};
  for s = 1:numel(sets)
    some = sets{s};
    for option = {{}, {'fast'}}
      c = bipedkin_batch(some, xs, option{1}{:});
      t.expect(iscell(c) && isequal(size(c), size(some)), 'a cell of names gives %s', class(c));
      for k = 1:numel(some)
        alone = bipedkin_batch(some{k}, xs, option{1}{:});
        t.expect(isequal(size(c{k}), size(alone)) && ...
                 isequal(typecast(c{k}(:), 'uint64'), typecast(alone(:), 'uint64')), ...
                 'cell entry %d (%s) differs from its own batch %s', k, some{k}, strjoin(option{1}, ''));
      end
    end
  end
  t.expect(isempty(bipedkin_batch('pos_knee_l', zeros(44, 0))), 'no states give a non-empty result');

  % 'fast': the C library's fast mode, within its bound of the exact values,
  % and the same shape.
  xs = [ref.states.x];
  for name = {'pos_toe_sole_l', 'jac_hip_abduction_r', 'angjac_body_hip_rotation_l', 'omega_world_hip_flexion_r'}
    exact = bipedkin_batch(name{1}, xs);
    fast = bipedkin_batch(name{1}, xs, 'fast');
    finite = isfinite(exact);
    t.expect(isequal(size(fast), size(exact)) && isequal(isnan(fast), isnan(exact)) ...
             && max(abs(fast(finite) - exact(finite))) <= 4e-15 * max(1, max(abs(exact(finite)))), ...
             '%s: the fast batch is not within its bound of the exact one', name{1});
  end

  % Refusals: identifier and message.
  refusals = {
    {{'pos_knee_l'}, 'bipedkin:batch:invalidNumInputs'}
    {{'pos_knee_l', x, 'fast', 'derivative', 'fast', 'fast', 'fast'}, 'bipedkin:batch:invalidNumInputs'}
    {{'pos_knee_l', x, 'fast', 'fast'}, 'bipedkin:batch:invalidOption'}
    {{{'pos_knee_l'}, x, 'derivative'}, 'bipedkin:batch:derivativeOfSet'}
    {{'dyn_sparsity_8', x, 'derivative'}, 'bipedkin:batch:noDerivative'}
    {{'pos_knee_l', x, x}, 'bipedkin:batch:invalidOption'}
    {{'pos_knee_l', x, 'slow'}, 'bipedkin:batch:invalidOption'}
    {{'pos_knee_l', x.'}, 'bipedkin:batch:inputNotRealMatrix'}
    {{'pos_knee_l', single(x)}, 'bipedkin:batch:inputNotRealMatrix'}
    {{'pos_knee_l', complex(x, 1)}, 'bipedkin:batch:inputNotRealMatrix'}
    {{'pos_nose_l', x}, 'bipedkin:batch:unknownName'}
    {{['pos_knee_l' char(0) 'junk'], x}, 'bipedkin:batch:unknownName'}
    {{{'pos_knee_l', ['pos_knee_r' char(0)]}, x}, 'bipedkin:batch:unknownName'}
    {{3, x}, 'bipedkin:batch:invalidName'}
    {{{'pos_knee_l', 3}, x}, 'bipedkin:batch:invalidName'}
  };
  for r = refusals.'
    [args, id] = r{1}{:};
    try
      bipedkin_batch(args{:});
      t.expect(false, 'bipedkin_batch accepted a call it must refuse with %s', id);
    catch err
      t.expect(strcmp(err.identifier, id), 'refused with %s, not %s', err.identifier, id);
    end
  end
  % A NUL does not end the name early: the refusal shows it as \0, behind
  % the "NAME: " that Octave puts in front, and names the closest names.
  try
    bipedkin_batch(['pos_knee_l' char(0) 'junk'], x);
    t.expect(false, 'a name with a NUL inside was accepted');
  catch err
    expected = ['bipedkin_batch: No evaluator named ''pos_knee_l\0junk'' (the closest are pos_knee_l, ' ...
                'pos_knee_r, rot_knee_l).'];
    t.expect(strcmp(err.message, expected), 'a name with a NUL inside refused with "%s", not "%s"', err.message, ...
             expected);
  end
  try
    [a, b] = bipedkin_batch('pos_knee_l', x);
    t.expect(false, 'two outputs were accepted');
  catch err
    t.expect(strcmp(err.identifier, 'bipedkin:batch:maxlhs'), 'two outputs refused with %s', err.identifier);
  end

  % 'derivative': [Y, D], D rows x cols x 44 x N (rows x 44 x N for a
  % column), with 'fast' in either order; Y the bits of the batch's values,
  % D within 1e-8 of central differences of them, the columns of
  % coordinates a site's point does not depend on exactly zero.
  xs = [ref.states(1:3).x];
  xs(abs(xs) > 10) = 0.5;  % moderate states, for the differences
  h = 1e-6;
  for name = {'accbias_toe_sole_l', 'rot_knee_r', 'angjacdot_world_ankle_l'}
    for option = {{'derivative'}, {'derivative', 'fast'}, {'fast', 'derivative'}}
      [y, d] = bipedkin_batch(name{1}, xs, option{1}{:});
      without = option{1}(~strcmp(option{1}, 'derivative'));
      y_alone = bipedkin_batch(name{1}, xs, without{:});
      t.expect(isequal(typecast(y(:), 'uint64'), typecast(y_alone(:), 'uint64')), ...
               '%s %s: the values differ from the batch''s', name{1}, strjoin(option{1}, ' '));
      rows = size(y, 1);
      if ndims(y) == 2 && size(y, 2) == size(xs, 2)
        expected_size = [rows, 44, size(xs, 2)];
      else
        expected_size = [rows, size(y, 2), 44, size(xs, 2)];
      end
      t.expect(isequal(size(d), expected_size), '%s: D is %s, not %s', name{1}, mat2str(size(d)), ...
               mat2str(expected_size));
      d = reshape(d, [], 44, size(xs, 2));
      worst = 0;
      for j = 1:size(xs, 2)
        for k = 1:44
          up = xs(:, j); up(k) = up(k) + h;
          down = xs(:, j); down(k) = down(k) - h;
          fd = (bipedkin_batch(name{1}, up) - bipedkin_batch(name{1}, down)) / (2 * h);
          worst = max(worst, max(abs(d(:, k, j) - fd(:)) ./ max(1, abs(d(:, k, j)))));
        end
      end
      t.expect(worst <= 1e-8, '%s: D is %g from central differences', name{1}, worst);
    end
  end
  [y, d] = bipedkin_batch('pos_knee_l', xs, 'derivative');
  t.expect(all(all(all(d(:, [15:22, 23:44], :) == 0))), ...
           'pos_knee_l: the columns of the other leg and of the rates are not exactly zero');

  printf('%d evaluators batched\n', numel(names));
  t.report();
end
